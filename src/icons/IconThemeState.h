// What IconTheme has read of the installed themes, shared by the loading
// and lookups (IconTheme.cpp) and the revalidation (IconThemeRevalidation.cpp).
#pragma once

#include "base/FileScan.h"
#include "icons/IconTheme.h"
#include "icons/IconThemeCache.h"
#include "icons/NameIndex.h"
#include "icons/ThemeIndex.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Rondure {

using FileScan::Stamp;

// Entries of one directory listing looked at, at most.
constexpr size_t maxThemeListing = 1 << 18;

// Whether `a` was modified after `b`.
inline bool newer(const Stamp &a, const Stamp &b) {
    return std::make_pair(a.seconds, a.nanoseconds) > std::make_pair(b.seconds, b.nanoseconds);
}

// One directory listing as it was last read.
struct Listing {
    Stamp stamp;
    uint64_t hash = 0;
};

// A theme's directory in one base directory. Its icons come from its
// icon-theme.cache while that is readable and not older than the directory,
// else from listing its icon directories.
struct Root {
    Stamp stamp;
    Stamp indexStamp;
    std::unique_ptr<IconThemeCache> cache;
    std::vector<int> cacheDirectories;                      // cache's index -> the index's, or -1
    std::vector<Listing> listings;                          // per directory of the index
    std::vector<std::pair<std::string, Stamp>> ancestors;   // user bases only
};

struct Theme {
    std::string name;
    bool valid = false;  // some base directory has its index.theme
    ThemeIndex index;
    std::vector<Root> roots;  // per base directory
    bool scanned = false;
    NameIndex icons;          // of the roots without a cache
};

// The names found in one listing, with the order-free hash of the listing.
struct Found {
    std::vector<std::pair<std::string, int>> icons;  // stem and extension
    uint64_t hash = 0;
};

// Lists `path` for icon files, handing each to `icon`; false when it cannot
// be opened. `hash` sums the names, which does not depend on their order.
bool listIcons(const std::string &path, Stamp &directoryStamp, uint64_t &hash,
               const std::function<void(std::string_view, int)> &icon);
bool listIcons(const std::string &path, Found &found, Stamp &directoryStamp);

struct IconTheme::State {
    bool loaded = false;
    std::vector<bool> userBase;
    std::vector<Stamp> baseStamps;
    std::map<std::string, std::unique_ptr<Theme>> themes;
    std::vector<std::string> chain;  // every theme walked, valid or not

    // Loose icons lying directly in the base directories.
    bool looseScanned = false;
    std::vector<Listing> looseListings;
    NameIndex loose;

    const std::vector<std::string> *bases = nullptr;
    std::vector<ThemeHit> scratch;

    using Fresh = std::vector<std::pair<ThemeHit, Found>>;

    std::string rootPath(const Theme &theme, size_t base) const {
        return (*bases)[base] + "/" + theme.name;
    }

    // Loading and lookups.
    // Reads the theme's index from the first base directory that has one,
    // and records the stamps of its directories there.
    void loadIndex(Theme &theme);
    // The theme of that name, its index read on first use.
    Theme &theme(const std::string &name);
    void walk(const std::string &name, std::unordered_set<std::string> &visited);
    // Depth first from the chosen theme, each theme once, hicolor last.
    void computeChain(const std::string &requested);
    void load(const std::string &requested);
    // Takes the root's cache when it is readable and not older than the root
    // (a directory changed after the cache was built makes it stale), nor,
    // with `checkDirectories`, than any icon directory it knows. (The root's
    // time only goes back to the cache's when the cache is rebuilt, so a
    // cache once found outdated is not taken again until it is replaced.)
    bool adoptCache(Theme &theme, size_t b, bool checkDirectories);

    // Lists every icon directory of the theme where no cache answers.
    void scan(Theme &theme);
    void scanLoose();
    // The hits of `name` in the theme, from its listings and its caches. A
    // cache found broken is dropped and its root listed instead.
    void hitsOf(Theme &theme, std::string_view name, std::vector<ThemeHit> &hits);
    std::optional<ThemeIcon> lookup(Theme &theme, std::string_view name, int size, int scale);
    std::optional<ThemeIcon> lookupLoose(std::string_view name) const;
    // The chain, then the loose files.
    std::optional<ThemeIcon> find(std::string_view name, int size, int scale);

    // Revalidation.

    // Records, for a root in a user base, the stamps of the existing
    // directories above its icon directories, where a new one would appear.
    void watchAncestors(Theme &theme, size_t b);

    // Whether a directory the cache knows changed after it was built; only
    // for user bases and deep checks, since it costs a stat per directory.
    bool cacheOutdated(Theme &theme, size_t b, const IconThemeCache &cache,
                       const std::vector<int> &cacheDirectories);

    // Rebuilds an index with the listings in `replaced` swapped for `fresh`.
    static void rebuild(NameIndex &index, const std::vector<bool> &replaced, size_t bases,
                        const Fresh &fresh);

    // Lists a directory again after a stat found it changed (`now`); true
    // when its icons differ from before (they are then in `fresh`).
    static bool relist(const std::string &path, const Stamp &now, Listing &listing,
                       ThemeHit where, Fresh &fresh);

    // Checks one listed root of a scanned theme; `full` stats every icon
    // directory, else only the existing ones and their ancestors.
    void probe(Theme &theme, size_t b, bool full, std::vector<bool> &replaced, Fresh &fresh);

    // Brings one root of a scanned theme up to date; true when its cache
    // was taken, replaced or dropped.
    bool refresh(Theme &theme, size_t b, bool rootChanged, bool deep, std::vector<bool> &replaced,
                 Fresh &fresh);

    // Revalidates one theme of the chain; true when lookups may differ.
    bool revalidate(Theme &theme, const std::vector<bool> &baseChanged, bool deep,
                    bool &chainChanged);
};

}  // namespace Rondure
