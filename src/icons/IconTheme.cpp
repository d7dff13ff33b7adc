// Icon theme lookup: index.theme through ThemeIndex, the inheritance walk,
// and each theme's icon-theme.cache or listings of its icon directories.
//
// Where icons are looked up: a theme directory whose icon-theme.cache is
// readable and not older than the directory answers from the cache, read in
// place (Papirus: no listing at all, some 32 KiB held). Any other is listed
// once, every icon directory, into a compact in-memory index. A cache found
// malformed at any point is dropped and its directory listed instead.
#include "icons/IconTheme.h"

#include "base/Home.h"
#include "base/Strings.h"
#include "base/XdgDirectories.h"
#include "icons/IconThemeState.h"

#include <algorithm>
#include <unordered_map>
#include <unistd.h>

namespace Rondure {

namespace {

// Finds the file of a named icon by trying the themes of a chain in order, then the loose files
// lying directly in the base directories. The first find loads the chain; a theme is scanned when
// a search first reaches it, unless prepare did so before. Scanning leaves a base of a theme with
// either an adopted cache or entries in the theme's name index, and hitsOf merges the two before
// the best hit becomes a path. Bases are referred to by their position in one shared vector, so
// roots, listings and hits must keep to its order.
constexpr size_t maxIndexBytes = 1 << 20;
// A base's position is stored in a hit as uint8_t, so this limit must not pass 256.
constexpr size_t maxBases = 64;
constexpr size_t maxNameLength = 255;
// Themes one walk of the inheritance takes at most.
constexpr size_t maxChain = 64;

}  // namespace

// The hash is the sum of the accepted names' hashes plus their count, so the order in which the
// directory lists them does not matter: two icons give h1 + h2 + 2. Subdirectories and files that
// splitIconFile refuses leave it alone. False means the directory could not be opened.
bool listIcons(const std::string &path, Stamp &directoryStamp, uint64_t &hash,
               const std::function<void(std::string_view, int)> &icon) {
    hash = 0;
    size_t count = 0;
    bool opened = FileScan::forEachEntry(
        path, maxThemeListing,
        [&](const char *name, FileScan::EntryKind kind, ino_t) {
            std::string_view stem;
            int extension = kind == FileScan::EntryKind::file ? splitIconFile(name, stem) : -1;
            if (extension < 0)
                return;
            icon(stem, extension);
            hash += FileScan::hash(name);
            ++count;
        },
        &directoryStamp);
    hash += count;
    return opened;
}

bool listIcons(const std::string &path, Found &found, Stamp &directoryStamp) {
    found = Found();
    return listIcons(path, directoryStamp, found.hash, [&](std::string_view stem, int extension) {
        // The stem is a view that owns nothing, so it is copied to outlast the callback.
        found.icons.emplace_back(std::string(stem), extension);
    });
}

void IconTheme::State::loadIndex(Theme &theme) {
    theme.valid = false;
    theme.index = ThemeIndex();
    theme.roots.clear();
    // Cleared first so that no cache or listing of an earlier load survives in a root; afterwards
    // there is one root for each base, installed there or not.
    theme.roots.resize(bases->size());
    for (size_t b = 0; b < bases->size(); ++b) {
        Root &root = theme.roots[b];
        std::string path = rootPath(theme, b);
        root.stamp = FileScan::stamp(path);
        if (!root.stamp.exists)
            continue;
        std::string content;
        std::string indexPath = path + "/index.theme";
        if (!FileScan::readFile(indexPath, maxIndexBytes, content, &root.indexStamp)) {
            // A missing or unreadable index gets a stamp as well, so its state at loading is on
            // record.
            root.indexStamp = FileScan::stamp(indexPath);
            continue;
        }
        // The first base with a readable index.theme describes the theme for all bases. Later ones
        // are still read, for their stamps, and their icon directories are still searched.
        if (!theme.valid) {
            theme.index = ThemeIndex::parse(content);
            theme.valid = true;
        }
    }
}

// A name that is not installed gets a record too, with valid false, so its index is not looked for
// at each call.
Theme &IconTheme::State::theme(const std::string &name) {
    std::unique_ptr<Theme> &slot = themes[name];
    if (!slot) {
        slot = std::make_unique<Theme>();
        slot->name = name;
        loadIndex(*slot);
    }
    return *slot;
}

// Depth first, a theme before its parents, and visited stops cycles. If A inherits B and C, and
// both inherit D, the chain is A, B, D, C. hicolor is left out here because computeChain puts it
// last, wherever a theme names it.
void IconTheme::State::walk(const std::string &name, std::unordered_set<std::string> &visited) {
    if (chain.size() >= maxChain || name == "hicolor" || !visited.insert(name).second)
        return;
    chain.push_back(name);
    // The recursion may add to themes while this loop reads a theme's parents. That works because
    // each Theme is allocated on its own and stays put when the container grows.
    for (const std::string &parent : theme(name).index.parents)
        walk(parent, visited);
}

void IconTheme::State::computeChain(const std::string &requested) {
    chain.clear();
    std::unordered_set<std::string> visited;
    if (FileScan::usableName(requested))
        walk(requested, visited);
    chain.push_back("hicolor");
    // Loads hicolor for its effect on themes; find skips a chain name that has no record there.
    theme("hicolor");
    // Drops themes that have left the chain, so a Theme reference taken before this call may no
    // longer be valid.
    for (auto it = themes.begin(); it != themes.end();) {
        if (std::find(chain.begin(), chain.end(), it->first) == chain.end())
            it = themes.erase(it);
        else
            ++it;
    }
}

void IconTheme::State::load(const std::string &requested) {
    loaded = true;
    baseStamps.clear();
    // Stamped before the themes are read, so that a base changed during loading differs from its
    // stamp.
    for (const std::string &base : *bases)
        baseStamps.push_back(FileScan::stamp(base));
    computeChain(requested);
}

// On false the root holds no cache, and scan lists its directories instead. A cache older than the
// theme directory is refused.
bool IconTheme::State::adoptCache(Theme &theme, size_t b, bool checkDirectories) {
    Root &root = theme.roots[b];
    root.cache.reset();
    root.cacheDirectories.clear();
    auto cache = std::make_unique<IconThemeCache>();
    if (!cache->open(rootPath(theme, b) + "/icon-theme.cache") ||
        newer(root.stamp, cache->stamp()))
        return false;
    std::unordered_map<std::string, int> position;
    for (size_t d = 0; d < theme.index.directories.size(); ++d)
        position.emplace(theme.index.directories[d].path, int(d));
    std::vector<int> directories;
    // Translates the cache's directory numbers to positions in index.theme. If the index lists
    // 48x48/apps and scalable/apps, and the cache scalable/apps and 22x22/panel, the result is 1,
    // -1; hitsOf skips the -1.
    for (const std::string &name : cache->directories()) {
        auto found = position.find(name);
        directories.push_back(found == position.end() ? -1 : found->second);
    }
    if (checkDirectories && cacheOutdated(theme, b, *cache, directories))
        return false;
    root.cache = std::move(cache);
    root.cacheDirectories = std::move(directories);
    root.ancestors.clear();
    return true;
}

void IconTheme::State::scan(Theme &theme) {
    theme.icons = NameIndex();
    // Set before the validity check, so a theme without an index counts as done with no icons.
    theme.scanned = true;
    if (!theme.valid)
        return;
    const std::vector<ThemeDirectory> &directories = theme.index.directories;
    for (size_t b = 0; b < bases->size(); ++b) {
        Root &root = theme.roots[b];
        root.listings.assign(directories.size(), Listing());
        // Bases under the home directory also have their cache checked against the icon
        // directories, at the cost of more file access.
        if (!root.stamp.exists || adoptCache(theme, b, userBase[b]))
            continue;
        std::string prefix = rootPath(theme, b) + "/";
        for (size_t d = 0; d < directories.size(); ++d) {
            ThemeHit hit{uint16_t(d), uint8_t(b), 0};
            listIcons(prefix + directories[d].path, root.listings[d].stamp,
                      root.listings[d].hash, [&](std::string_view stem, int extension) {
                          hit.extension = uint8_t(extension);
                          theme.icons.add(stem, hit);
                      });
        }
        watchAncestors(theme, b);
    }
    theme.icons.finish();
}

void IconTheme::State::scanLoose() {
    looseScanned = true;
    loose = NameIndex();
    looseListings.assign(bases->size(), Listing());
    for (size_t b = 0; b < bases->size(); ++b) {
        // Loose icons belong to no theme directory; the 0 only fills the field, and lookupLoose
        // does not read it.
        ThemeHit hit{0, uint8_t(b), 0};
        listIcons((*bases)[b], looseListings[b].stamp, looseListings[b].hash,
                  [&](std::string_view stem, int extension) {
                      hit.extension = uint8_t(extension);
                      loose.add(stem, hit);
                  });
    }
    loose.finish();
}

// Replaces hits with what the listed directories and the adopted caches know of the name. It can
// change the theme: a cache found broken is dropped and its base listed on the spot.
void IconTheme::State::hitsOf(Theme &theme, std::string_view name, std::vector<ThemeHit> &hits) {
    hits.clear();
    size_t count = 0;
    const ThemeHit *listed = theme.icons.find(name, count);
    hits.assign(listed, listed + count);
    for (size_t b = 0; b < theme.roots.size(); ++b) {
        Root &root = theme.roots[b];
        if (!root.cache)
            continue;
        auto result = root.cache->images(name, [&](size_t directory, unsigned flags) {
            int d = root.cacheDirectories[directory];
            if (d < 0)
                return;
            // Must stand in the order of iconExtensions, as the position becomes the hit's
            // extension. Flags with png and xpm set give two hits, with extensions 0 and 2.
            const unsigned masks[] = {IconThemeCache::png, IconThemeCache::svg,
                                      IconThemeCache::xpm};
            for (int e = 0; e < iconExtensionCount; ++e)
                if (flags & masks[e])
                    hits.push_back(ThemeHit{uint16_t(d), uint8_t(b), uint8_t(e)});
        });
        if (result != IconThemeCache::Result::broken)
            continue;
        std::vector<bool> replaced(theme.index.directories.size() * bases->size(), false);
        Fresh fresh;
        root.cache.reset();
        root.listings.assign(theme.index.directories.size(), Listing());
        probe(theme, b, true, replaced, fresh);
        rebuild(theme.icons, replaced, bases->size(), fresh);
        // Starts over, since the broken cache may have added hits before it failed. Each round has
        // one cache fewer, so this ends.
        hitsOf(theme, name, hits);
        return;
    }
}

// Uses the shared scratch vector, so the chosen hit points into it and must be turned into a path
// before the next lookup.
std::optional<ThemeIcon> IconTheme::State::lookup(Theme &theme, std::string_view name, int size,
                                                  int scale) {
    hitsOf(theme, name, scratch);
    const ThemeHit *best = bestHit(theme.index, scratch.data(), scratch.size(), size, scale);
    if (!best)
        return std::nullopt;
    return ThemeIcon{rootPath(theme, best->base) + "/" + theme.index.directories[best->directory].path + "/" +
                         std::string(name) + "." + iconExtensions[best->extension],
                     theme.name};
}

std::optional<ThemeIcon> IconTheme::State::lookupLoose(std::string_view name) const {
    size_t count = 0;
    const ThemeHit *hits = loose.find(name, count);
    const ThemeHit *best = bestLooseHit(hits, count);
    if (!best)
        return std::nullopt;
    return ThemeIcon{(*bases)[best->base] + "/" + std::string(name) + "." + iconExtensions[best->extension], ""};
}

// The order of the chain goes before the fit of the size: a theme further down is not asked once
// an earlier one gives an icon, even if it has a closer size.
std::optional<ThemeIcon> IconTheme::State::find(std::string_view name, int size, int scale) {
    for (const std::string &themeName : chain) {
        auto found = themes.find(themeName);
        if (found == themes.end() || !found->second->valid)
            continue;
        Theme &t = *found->second;
        if (!t.scanned)
            scan(t);
        if (auto icon = lookup(t, name, size, scale))
            return icon;
    }
    if (!looseScanned)
        scanLoose();
    return lookupLoose(name);
}

// The order is the precedence: the user's directories, then the system's, then pixmaps.
std::vector<std::string> iconBaseDirectories() {
    std::vector<std::string> result;
    result.push_back(homeDirectory() + "/.icons");
    result.push_back(xdgDataHome() + "/icons");
    for (const std::string &directory : xdgDataDirectories())
        result.push_back(directory + "/icons");
    result.push_back("/usr/share/pixmaps");
    return result;
}

std::string installedThemeSpelling(const std::string &name, const std::vector<std::string> &bases) {
    if (!FileScan::usableName(name) || name.size() > maxNameLength)
        return "";
    // As loading takes a theme: a readable index.theme in its directory.
    auto installed = [](const std::string &directory) {
        const int fd = FileScan::openBounded(directory + "/index.theme", maxIndexBytes);
        if (fd >= 0)
            close(fd);
        return fd >= 0;
    };
    // An exact match in any base is preferred to one that differs in case, even in an earlier
    // base.
    for (const std::string &base : bases)
        if (installed(base + "/" + name))
            return name;
    const std::string folded = asciiLower(name);
    for (const std::string &base : bases) {
        std::string found;
        // A theme linked in lists as a file.
        FileScan::forEachEntry(base, maxThemeListing, [&](const char *entry, FileScan::EntryKind, ino_t) {
            // Takes the smallest matching name, so the answer does not hang on listing order:
            // PAPIRUS comes before Papirus. The index file is opened last, for entries that match.
            if (asciiLower(entry) == folded && (found.empty() || entry < found) && installed(base + "/" + entry))
                found = entry;
        });
        if (!found.empty())
            return found;
    }
    return "";
}

IconTheme::IconTheme(const std::string &themeName, std::vector<std::string> baseDirectories)
    : requested(themeName), bases(std::move(baseDirectories)), state(std::make_unique<State>()) {
    if (bases.size() > maxBases)
        bases.resize(maxBases);
    // State points at this object's own vector, so bases must stay where it is for as long as
    // state lives.
    state->bases = &bases;
    std::string home = homeDirectory();
    // The slash is part of the comparison: with home /home/u, the base /home/u/.icons counts as
    // the user's and /home/u2/icons does not.
    for (const std::string &base : bases)
        state->userBase.push_back(!home.empty() && home != "/" &&
                                  base.compare(0, home.size() + 1, home + "/") == 0);
}

IconTheme::~IconTheme() = default;

std::optional<ThemeIcon> IconTheme::find(const std::string &name, int size, int scale) {
    if (!FileScan::usableName(name) || name.size() > maxNameLength)
        return std::nullopt;
    if (!state->loaded)
        state->load(requested);
    size = std::clamp(size, 1, maxThemeIconSize);
    scale = std::clamp(scale, 1, maxThemeScale);
    if (auto icon = state->find(name, size, scale))
        return icon;
    std::string_view stem;
    // The full name goes first, since an icon's name may itself end like a file's. For firefox.png
    // the whole chain and the loose files are searched for that stem, then again for firefox.
    if (splitIconFile(name, stem) >= 0)
        return state->find(stem, size, scale);
    return std::nullopt;
}

// Does ahead of time the loading and scanning that find would do on demand. Loose files are left
// for the first search that gets that far.
void IconTheme::prepare() {
    if (!state->loaded)
        state->load(requested);
    for (const std::string &name : state->chain) {
        auto found = state->themes.find(name);
        if (found != state->themes.end() && found->second->valid && !found->second->scanned)
            state->scan(*found->second);
    }
}

// Loads nothing itself: before the first find or prepare the result is empty. Names in the chain
// without a readable index are left out.
std::vector<std::string> IconTheme::themeChain() const {
    std::vector<std::string> result;
    for (const std::string &name : state->chain) {
        auto found = state->themes.find(name);
        if (found != state->themes.end() && found->second->valid)
            result.push_back(name);
    }
    return result;
}

}  // namespace Rondure
