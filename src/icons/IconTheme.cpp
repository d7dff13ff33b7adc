// Icon theme lookup: index.theme, the inheritance walk, the themes' caches
// or their directory listings, and revalidation by a few stat calls.
//
// Where icons are looked up: a theme directory whose icon-theme.cache is
// readable and not older than the directory answers from the cache, read in
// place (Papirus: no listing at all, some 32 KiB held). Any other is listed
// once, every icon directory, into a compact in-memory index. A cache found
// malformed at any point is dropped and its directory listed instead.
//
// What revalidate() notices, and at what cost when nothing changed:
// - Each base directory is stat'ed (one call each). Its time changes when a
//   theme directory or a loose icon (/usr/share/pixmaps) is added or removed.
//   Theme directories in a base directory are stat'ed again only then.
// - Each theme directory that exists is stat'ed, with its index.theme (two
//   calls each). Package tools finish an installation into a theme by
//   replacing icon-theme.cache, and the replacement (a rename, after which
//   the directory's time is set to the cache's) changes the theme
//   directory's time. Only then is the cache opened again, or, without one,
//   the theme's icon directories stat'ed and those whose time changed listed
//   again. A directory newer than its cache means the cache is stale: the
//   directory is listed until a new cache comes. An edited index.theme is
//   read again; if its directories or parents changed, the theme is read
//   anew and the inheritance walked again.
// - In the user's own base directories (under $HOME), where icons are copied
//   by hand and no cache is rebuilt, every existing icon directory and the
//   directories above them (or, with a cache, every directory it knows) are
//   stat'ed too: a few more calls, only for themes the user has there.
// What it does not notice: an icon added to a theme outside $HOME without
// anything replacing that theme's cache or touching the theme's directory
// (revalidate(true) finds it, at the cost of a stat per icon directory),
// an icon removed under a cache that was not rebuilt (the lookup then names
// a file that is gone, and the caller's decoding fails), and a file
// rewritten in place under the same name (its listing is the same). A
// listing or stamp taken within two seconds of a change is not trusted and
// is checked again next time, so a change in the same clock tick as a read
// is not lost.
#include "icons/IconTheme.h"

#include "base/Home.h"
#include "base/KeyFile.h"
#include "base/Strings.h"
#include "base/XdgDirectories.h"
#include "base/FileScan.h"
#include "icons/IconThemeCache.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace Rondure {

namespace {

using FileScan::Stamp;

// Bounds on what other programs' files may make us hold.
constexpr size_t maxIndexBytes = 1 << 20;
constexpr size_t maxDirectories = 4096;
constexpr size_t maxBases = 64;
constexpr size_t maxListing = 1 << 18;
constexpr size_t maxThemes = 64;
constexpr size_t maxNameLength = 255;
constexpr int maxSize = 65535;
constexpr int maxScale = 64;

const char *const extensions[] = {"png", "svg", "xpm"};
constexpr int extensionCount = 3;

// The extension index of an icon file name, and its stem; -1 for others.
int splitIconFile(std::string_view file, std::string_view &stem) {
    size_t dot = file.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return -1;
    for (int e = 0; e < extensionCount; ++e) {
        if (file.substr(dot + 1) == extensions[e]) {
            stem = file.substr(0, dot);
            return e;
        }
    }
    return -1;
}

struct Hit {
    uint16_t directory;
    uint8_t base;
    uint8_t extension;
};

// Icon names of one theme and where each lies, compact: Papirus lists some
// 80000 files under 18000 names, which as a map of strings would cost
// megabytes. Names sit in one pool, an open-addressing table finds them, and
// the hits of a name are contiguous.
class NameIndex {
public:
    void add(std::string_view name, Hit hit) {
        pending.push_back({intern(name), hit});
    }

    // Groups the hits added so far by name; no add() after this.
    void finish() {
        offsets.push_back(uint32_t(pool.size()));
        firstHit.assign(offsets.size(), 0);
        for (const auto &item : pending)
            ++firstHit[item.first + 1];
        for (size_t i = 1; i < firstHit.size(); ++i)
            firstHit[i] += firstHit[i - 1];
        hits.resize(pending.size());
        std::vector<uint32_t> next(firstHit.begin(), firstHit.end() - 1);
        for (const auto &item : pending)
            hits[next[item.first]++] = item.second;
        pending.clear();
        pending.shrink_to_fit();
        pool.shrink_to_fit();
        offsets.shrink_to_fit();
    }

    // The hits of `name`; null with count 0 when absent.
    const Hit *find(std::string_view name, size_t &count) const {
        count = 0;
        if (slots.empty())
            return nullptr;
        size_t mask = slots.size() - 1;
        for (size_t slot = std::hash<std::string_view>()(name) & mask;; slot = (slot + 1) & mask) {
            uint32_t id = slots[slot];
            if (id == 0)
                return nullptr;
            if (nameOf(id - 1) == name) {
                count = firstHit[id] - firstHit[id - 1];
                return hits.data() + firstHit[id - 1];
            }
        }
    }

    template <typename Visit> void forEach(Visit visit) const {
        for (size_t id = 0; id + 1 < firstHit.size(); ++id)
            for (uint32_t h = firstHit[id]; h < firstHit[id + 1]; ++h)
                visit(nameOf(id), hits[h]);
    }

    bool empty() const { return hits.empty() && pending.empty(); }

private:
    std::string_view nameOf(size_t id) const {
        size_t end = id + 1 < offsets.size() ? offsets[id + 1] : pool.size();
        return std::string_view(pool.data() + offsets[id], end - offsets[id] - 1);
    }

    uint32_t intern(std::string_view name) {
        if ((offsets.size() + 1) * 2 > slots.size())
            grow();
        size_t mask = slots.size() - 1;
        size_t slot = std::hash<std::string_view>()(name) & mask;
        for (;; slot = (slot + 1) & mask) {
            uint32_t id = slots[slot];
            if (id == 0)
                break;
            if (nameOf(id - 1) == name)
                return id - 1;
        }
        uint32_t id = uint32_t(offsets.size());
        offsets.push_back(uint32_t(pool.size()));
        pool.append(name.data(), name.size());
        pool.push_back('\0');
        slots[slot] = id + 1;
        return id;
    }

    void grow() {
        std::vector<uint32_t> old;
        old.swap(slots);
        slots.assign(std::max<size_t>(64, old.size() * 2), 0);
        size_t mask = slots.size() - 1;
        for (uint32_t id : old) {
            if (id == 0)
                continue;
            size_t slot = std::hash<std::string_view>()(nameOf(id - 1)) & mask;
            while (slots[slot] != 0)
                slot = (slot + 1) & mask;
            slots[slot] = id;
        }
    }

    std::string pool;                // every name followed by a NUL
    std::vector<uint32_t> offsets;   // where each name starts in the pool
    std::vector<uint32_t> slots;     // name id + 1, 0 for a free slot
    std::vector<uint32_t> firstHit;  // hits of name i: [firstHit[i], firstHit[i + 1])
    std::vector<Hit> hits;
    std::vector<std::pair<uint32_t, Hit>> pending;
};

enum class DirectoryType { fixed, scalable, threshold };

struct Directory {
    std::string path;
    int size = 0;
    int scale = 1;
    int minSize = 0;
    int maxSize = 0;
    int threshold = 2;
    DirectoryType type = DirectoryType::threshold;

    bool operator==(const Directory &o) const {
        return path == o.path && size == o.size && scale == o.scale && minSize == o.minSize &&
               maxSize == o.maxSize && threshold == o.threshold && type == o.type;
    }

    // Looking at scale 1: directories of another scale never match exactly.
    bool matches(int wanted) const {
        if (scale != 1)
            return false;
        switch (type) {
        case DirectoryType::fixed:
            return size == wanted;
        case DirectoryType::scalable:
            return minSize <= wanted && wanted <= maxSize;
        case DirectoryType::threshold:
            return size - threshold <= wanted && wanted <= size + threshold;
        }
        return false;
    }

    long distance(long wanted) const {
        switch (type) {
        case DirectoryType::fixed:
            return std::labs(long(size) * scale - wanted);
        case DirectoryType::scalable:
            if (wanted < long(minSize) * scale)
                return long(minSize) * scale - wanted;
            if (wanted > long(maxSize) * scale)
                return wanted - long(maxSize) * scale;
            return 0;
        case DirectoryType::threshold:
            // Outside the threshold the distance is to MinSize or MaxSize
            // (both Size unless given); never negative, whatever they say.
            if (wanted < long(size - threshold) * scale)
                return std::labs(long(minSize) * scale - wanted);
            if (wanted > long(size + threshold) * scale)
                return std::labs(wanted - long(maxSize) * scale);
            return 0;
        }
        return 0;
    }

    // The size of the pictures this directory gives for `wanted`.
    long pictureSize(long wanted) const {
        if (type == DirectoryType::scalable)
            return std::clamp(wanted, long(minSize) * scale, long(maxSize) * scale);
        return long(size) * scale;
    }
};

struct Index {
    std::vector<Directory> directories;
    std::vector<std::string> parents;

    bool operator==(const Index &o) const {
        return directories == o.directories && parents == o.parents;
    }
};

std::vector<std::string> splitList(std::string_view value) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= value.size()) {
        size_t end = value.find(',', start);
        if (end == std::string_view::npos)
            end = value.size();
        std::string_view item = trimBlanks(value.substr(start, end - start));
        if (!item.empty())
            items.emplace_back(item);
        start = end + 1;
    }
    return items;
}

// A decimal in [low, high]; false for anything else.
bool parseNumber(std::string_view text, int low, int high, int &value) {
    if (text.empty() || text.size() > 9)
        return false;
    long result = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
    }
    if (result < low || result > high)
        return false;
    value = int(result);
    return true;
}

// A relative path of usable components, such as "48x48/apps".
bool usableDirectory(const std::string &path) {
    if (path.empty() || path.size() > 1024)
        return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (!FileScan::usableName(path.substr(start, end - start)))
            return false;
        start = end + 1;
    }
    return true;
}

struct DirectoryKeys {
    std::string size, scale, minSize, maxSize, threshold, type;
};

// Reads an index.theme. Directories without a usable Size or path are left
// out; other bad values take their defaults.
Index parseIndex(const std::string &content) {
    std::string directories, scaledDirectories, inherits;
    std::unordered_map<std::string, DirectoryKeys> groups;
    DirectoryKeys *keys = nullptr;
    bool inTheme = false;
    // The file as a whole is bounded; a line may be as long as it.
    KeyFile file(content, content.size());
    while (file.next()) {
        if (file.atHeader()) {
            std::string group(file.group());
            inTheme = group == "Icon Theme";
            keys = nullptr;
            if (!inTheme && (groups.size() < maxDirectories * 2 || groups.count(group)))
                keys = &groups[group];
            continue;
        }
        std::string_view key = file.key(), value = file.value();
        if (inTheme) {
            if (key == "Directories")
                directories = std::string(value);
            else if (key == "ScaledDirectories")
                scaledDirectories = std::string(value);
            else if (key == "Inherits")
                inherits = std::string(value);
        } else if (keys) {
            if (key == "Size")
                keys->size = std::string(value);
            else if (key == "Scale")
                keys->scale = std::string(value);
            else if (key == "MinSize")
                keys->minSize = std::string(value);
            else if (key == "MaxSize")
                keys->maxSize = std::string(value);
            else if (key == "Threshold")
                keys->threshold = std::string(value);
            else if (key == "Type")
                keys->type = std::string(value);
        }
    }

    Index index;
    std::unordered_set<std::string> seen;
    std::vector<std::string> listed = splitList(directories);
    for (std::string &path : splitList(scaledDirectories))
        listed.push_back(std::move(path));
    for (const std::string &path : listed) {
        if (index.directories.size() >= maxDirectories)
            break;
        auto found = groups.find(path);
        if (found == groups.end() || !usableDirectory(path) || !seen.insert(path).second)
            continue;
        const DirectoryKeys &k = found->second;
        Directory directory;
        directory.path = path;
        if (!parseNumber(k.size, 1, maxSize, directory.size))
            continue;
        if (!parseNumber(k.scale, 1, maxScale, directory.scale))
            directory.scale = 1;
        if (!parseNumber(k.minSize, 1, maxSize, directory.minSize))
            directory.minSize = directory.size;
        if (!parseNumber(k.maxSize, 1, maxSize, directory.maxSize))
            directory.maxSize = directory.size;
        if (!parseNumber(k.threshold, 0, maxSize, directory.threshold))
            directory.threshold = 2;
        if (k.type == "Fixed")
            directory.type = DirectoryType::fixed;
        else if (k.type == "Scalable")
            directory.type = DirectoryType::scalable;
        index.directories.push_back(std::move(directory));
    }
    for (std::string &parent : splitList(inherits)) {
        if (FileScan::usableName(parent) && index.parents.size() < maxThemes)
            index.parents.push_back(std::move(parent));
    }
    return index;
}

// Whether `a` was modified after `b`.
bool newer(const Stamp &a, const Stamp &b) {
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
    Index index;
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
               const std::function<void(std::string_view, int)> &icon) {
    hash = 0;
    size_t count = 0;
    bool opened = FileScan::forEachEntry(
        path, maxListing,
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
        found.icons.emplace_back(std::string(stem), extension);
    });
}

}  // namespace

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

    using Fresh = std::vector<std::pair<Hit, Found>>;

    std::string rootPath(const Theme &theme, size_t base) const {
        return (*bases)[base] + "/" + theme.name;
    }

    // Reads the theme's index from the first base directory that has one,
    // and records the stamps of its directories there.
    void loadIndex(Theme &theme) {
        theme.valid = false;
        theme.index = Index();
        theme.roots.clear();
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
                root.indexStamp = FileScan::stamp(indexPath);
                continue;
            }
            if (!theme.valid) {
                theme.index = parseIndex(content);
                theme.valid = true;
            }
        }
    }

    Theme &theme(const std::string &name) {
        std::unique_ptr<Theme> &slot = themes[name];
        if (!slot) {
            slot = std::make_unique<Theme>();
            slot->name = name;
            loadIndex(*slot);
        }
        return *slot;
    }

    void walk(const std::string &name, std::unordered_set<std::string> &visited) {
        if (chain.size() >= maxThemes || name == "hicolor" || !visited.insert(name).second)
            return;
        chain.push_back(name);
        for (const std::string &parent : theme(name).index.parents)
            walk(parent, visited);
    }

    // Depth first from the chosen theme, each theme once, hicolor last.
    void computeChain(const std::string &requested) {
        chain.clear();
        std::unordered_set<std::string> visited;
        if (FileScan::usableName(requested))
            walk(requested, visited);
        chain.push_back("hicolor");
        theme("hicolor");
        for (auto it = themes.begin(); it != themes.end();) {
            if (std::find(chain.begin(), chain.end(), it->first) == chain.end())
                it = themes.erase(it);
            else
                ++it;
        }
    }

    void load(const std::string &requested) {
        loaded = true;
        baseStamps.clear();
        for (const std::string &base : *bases)
            baseStamps.push_back(FileScan::stamp(base));
        computeChain(requested);
    }

    // Records, for a root in a user base, the stamps of the existing
    // directories above its icon directories, where a new one would appear.
    void watchAncestors(Theme &theme, size_t b) {
        Root &root = theme.roots[b];
        root.ancestors.clear();
        if (!userBase[b] || root.cache)
            return;
        std::unordered_set<std::string> seen;
        for (const Directory &directory : theme.index.directories) {
            for (size_t slash = directory.path.find('/'); slash != std::string::npos;
                 slash = directory.path.find('/', slash + 1)) {
                std::string prefix = directory.path.substr(0, slash);
                if (!seen.insert(prefix).second)
                    continue;
                Stamp s = FileScan::stamp(rootPath(theme, b) + "/" + prefix);
                if (s.exists)
                    root.ancestors.emplace_back(prefix, s);
            }
        }
    }

    // Whether a directory the cache knows changed after it was built; only
    // for user bases and deep checks, since it costs a stat per directory.
    bool cacheOutdated(Theme &theme, size_t b, const IconThemeCache &cache,
                       const std::vector<int> &cacheDirectories) {
        std::string prefix = rootPath(theme, b) + "/";
        for (int d : cacheDirectories) {
            if (d < 0)
                continue;
            Stamp s = FileScan::stamp(prefix + theme.index.directories[size_t(d)].path);
            if (s.exists && newer(s, cache.stamp()))
                return true;
        }
        return false;
    }

    // Takes the root's cache when it is readable and not older than the root
    // (a directory changed after the cache was built makes it stale), nor,
    // with `checkDirectories`, than any icon directory it knows. (The root's
    // time only goes back to the cache's when the cache is rebuilt, so a
    // cache once found outdated is not taken again until it is replaced.)
    bool adoptCache(Theme &theme, size_t b, bool checkDirectories) {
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

    // Lists every icon directory of the theme where no cache answers.
    void scan(Theme &theme) {
        theme.icons = NameIndex();
        theme.scanned = true;
        if (!theme.valid)
            return;
        const std::vector<Directory> &directories = theme.index.directories;
        for (size_t b = 0; b < bases->size(); ++b) {
            Root &root = theme.roots[b];
            root.listings.assign(directories.size(), Listing());
            if (!root.stamp.exists || adoptCache(theme, b, userBase[b]))
                continue;
            std::string prefix = rootPath(theme, b) + "/";
            for (size_t d = 0; d < directories.size(); ++d) {
                Hit hit{uint16_t(d), uint8_t(b), 0};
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

    void scanLoose() {
        looseScanned = true;
        loose = NameIndex();
        looseListings.assign(bases->size(), Listing());
        for (size_t b = 0; b < bases->size(); ++b) {
            Hit hit{0, uint8_t(b), 0};
            listIcons((*bases)[b], looseListings[b].stamp, looseListings[b].hash,
                      [&](std::string_view stem, int extension) {
                          hit.extension = uint8_t(extension);
                          loose.add(stem, hit);
                      });
        }
        loose.finish();
    }

    // Rebuilds an index with the listings in `replaced` swapped for `fresh`.
    static void rebuild(NameIndex &index, const std::vector<bool> &replaced, size_t bases,
                        const Fresh &fresh) {
        NameIndex result;
        index.forEach([&](std::string_view name, Hit hit) {
            if (!replaced[size_t(hit.directory) * bases + hit.base])
                result.add(name, hit);
        });
        for (const auto &listing : fresh)
            for (const auto &icon : listing.second.icons)
                result.add(icon.first, Hit{listing.first.directory, listing.first.base,
                                           uint8_t(icon.second)});
        result.finish();
        index = std::move(result);
    }

    // Lists a directory again after a stat found it changed (`now`); true
    // when its icons differ from before (they are then in `fresh`).
    static bool relist(const std::string &path, const Stamp &now, Listing &listing, Hit where,
                       Fresh &fresh) {
        Found found;
        Stamp listed;
        bool had = listing.stamp.exists;
        uint64_t before = listing.hash;
        if (!now.exists || !listIcons(path, found, listed)) {
            listing = Listing();
            listing.stamp = now.exists ? Stamp() : now;
            if (!had)
                return false;
            fresh.emplace_back(where, Found());
            return true;
        }
        listing.stamp = listed;
        listing.hash = found.hash;
        if (had && found.hash == before)
            return false;
        fresh.emplace_back(where, std::move(found));
        return true;
    }

    // Checks one listed root of a scanned theme; `full` stats every icon
    // directory, else only the existing ones and their ancestors.
    void probe(Theme &theme, size_t b, bool full, std::vector<bool> &replaced, Fresh &fresh) {
        Root &root = theme.roots[b];
        const std::vector<Directory> &directories = theme.index.directories;
        std::string prefix = rootPath(theme, b) + "/";
        if (!full) {
            for (auto &ancestor : root.ancestors) {
                if (!FileScan::stamp(prefix + ancestor.first).same(ancestor.second)) {
                    full = true;
                    break;
                }
            }
        }
        for (size_t d = 0; d < directories.size(); ++d) {
            Listing &listing = root.listings[d];
            if (!full && !listing.stamp.exists)
                continue;
            std::string path = prefix + directories[d].path;
            Stamp now = FileScan::stamp(path);
            if (!now.same(listing.stamp) &&
                relist(path, now, listing, Hit{uint16_t(d), uint8_t(b), 0}, fresh))
                replaced[d * bases->size() + b] = true;
        }
        if (full)
            watchAncestors(theme, b);
    }

    // Brings one root of a scanned theme up to date; true when its cache
    // was taken, replaced or dropped.
    bool refresh(Theme &theme, size_t b, bool rootChanged, bool deep, std::vector<bool> &replaced,
                 Fresh &fresh) {
        Root &root = theme.roots[b];
        size_t count = theme.index.directories.size();
        bool checkDirectories = deep || userBase[b];
        if (root.cache) {
            Stamp before = root.cache->stamp();
            bool stale = !root.stamp.exists;
            if (!stale && rootChanged) {
                Stamp now = FileScan::stamp(rootPath(theme, b) + "/icon-theme.cache");
                stale = !now.same(root.cache->stamp()) || newer(root.stamp, root.cache->stamp());
            }
            if (!stale && checkDirectories)
                stale = cacheOutdated(theme, b, *root.cache, root.cacheDirectories);
            if (!stale)
                return false;
            if (root.stamp.exists && adoptCache(theme, b, checkDirectories))
                return !root.cache->stamp().equals(before);
            root.cache.reset();
            root.listings.assign(count, Listing());
            if (root.stamp.exists)
                probe(theme, b, true, replaced, fresh);
            return true;
        }
        if (rootChanged && root.stamp.exists && adoptCache(theme, b, checkDirectories)) {
            for (size_t d = 0; d < count; ++d)
                replaced[d * bases->size() + b] = true;
            root.listings.assign(count, Listing());
            return true;
        }
        if (!root.stamp.exists && !rootChanged)
            return false;
        if (rootChanged || deep || userBase[b])
            probe(theme, b, rootChanged || deep, replaced, fresh);
        return false;
    }

    // Revalidates one theme of the chain; true when lookups may differ.
    bool revalidate(Theme &theme, const std::vector<bool> &baseChanged, bool deep,
                    bool &chainChanged) {
        size_t count = bases->size();
        bool indexChanged = false;
        std::vector<bool> rootChanged(count, false), present(count, false);
        for (size_t b = 0; b < count; ++b) {
            Root &root = theme.roots[b];
            if (!root.stamp.exists && !baseChanged[b])
                continue;
            std::string path = rootPath(theme, b);
            Stamp now = FileScan::stamp(path);
            Stamp index = now.exists ? FileScan::stamp(path + "/index.theme") : Stamp();
            if (!index.same(root.indexStamp))
                indexChanged = true;
            root.indexStamp = index;
            rootChanged[b] = !now.same(root.stamp);
            present[b] = true;
            root.stamp = now;
        }
        if (indexChanged) {
            Index before = theme.index;
            bool wasValid = theme.valid;
            std::vector<Root> roots = std::move(theme.roots);
            loadIndex(theme);
            if (theme.valid != wasValid || !(theme.index == before)) {
                chainChanged = chainChanged || theme.index.parents != before.parents ||
                               theme.valid != wasValid;
                theme.scanned = false;
                theme.icons = NameIndex();
                return true;
            }
            // The same index: keep what was read, with the new stamps.
            for (size_t b = 0; b < count; ++b) {
                roots[b].stamp = theme.roots[b].stamp;
                roots[b].indexStamp = theme.roots[b].indexStamp;
            }
            theme.roots = std::move(roots);
        }
        if (!theme.scanned || !theme.valid)
            return false;
        std::vector<bool> replaced(theme.index.directories.size() * count, false);
        Fresh fresh;
        bool changed = false;
        for (size_t b = 0; b < count; ++b) {
            if (present[b] && refresh(theme, b, rootChanged[b], deep, replaced, fresh))
                changed = true;
        }
        if (!fresh.empty() || std::find(replaced.begin(), replaced.end(), true) != replaced.end()) {
            rebuild(theme.icons, replaced, count, fresh);
            changed = true;
        }
        return changed;
    }

    // The hits of `name` in the theme, from its listings and its caches. A
    // cache found broken is dropped and its root listed instead.
    void hitsOf(Theme &theme, std::string_view name, std::vector<Hit> &hits) {
        hits.clear();
        size_t count = 0;
        const Hit *listed = theme.icons.find(name, count);
        hits.assign(listed, listed + count);
        for (size_t b = 0; b < theme.roots.size(); ++b) {
            Root &root = theme.roots[b];
            if (!root.cache)
                continue;
            auto result = root.cache->images(name, [&](size_t directory, unsigned flags) {
                int d = root.cacheDirectories[directory];
                if (d < 0)
                    return;
                const unsigned masks[] = {IconThemeCache::png, IconThemeCache::svg,
                                          IconThemeCache::xpm};
                for (int e = 0; e < extensionCount; ++e)
                    if (flags & masks[e])
                        hits.push_back(Hit{uint16_t(d), uint8_t(b), uint8_t(e)});
            });
            if (result != IconThemeCache::Result::broken)
                continue;
            std::vector<bool> replaced(theme.index.directories.size() * bases->size(), false);
            Fresh fresh;
            root.cache.reset();
            root.listings.assign(theme.index.directories.size(), Listing());
            probe(theme, b, true, replaced, fresh);
            rebuild(theme.icons, replaced, bases->size(), fresh);
            hitsOf(theme, name, hits);
            return;
        }
    }

    std::optional<ThemeIcon> lookup(Theme &theme, std::string_view name, int size) {
        hitsOf(theme, name, scratch);
        const Hit *best = nullptr;
        bool bestExact = false;
        long bestDistance = 0, bestPicture = 0;
        for (const Hit &hit : scratch) {
            const Directory &directory = theme.index.directories[hit.directory];
            bool exact = directory.matches(size);
            long distance = directory.distance(size);
            long picture = directory.pictureSize(size);
            bool better;
            if (!best)
                better = true;
            else if (exact != bestExact)
                better = exact;
            else if (!exact && distance != bestDistance)
                better = distance < bestDistance;
            else if (!exact && picture != bestPicture)
                better = picture > bestPicture;  // shrink rather than blow up
            else
                better = std::make_tuple(hit.directory, hit.base, hit.extension) <
                         std::make_tuple(best->directory, best->base, best->extension);
            if (better) {
                best = &hit;
                bestExact = exact;
                bestDistance = distance;
                bestPicture = picture;
            }
        }
        if (!best)
            return std::nullopt;
        return ThemeIcon{rootPath(theme, best->base) + "/" +
                             theme.index.directories[best->directory].path + "/" +
                             std::string(name) + "." + extensions[best->extension],
                         theme.name};
    }

    std::optional<ThemeIcon> lookupLoose(std::string_view name) const {
        size_t count = 0;
        const Hit *hits = loose.find(name, count);
        const Hit *best = nullptr;
        for (size_t i = 0; i < count; ++i) {
            if (!best || std::make_pair(hits[i].base, hits[i].extension) <
                             std::make_pair(best->base, best->extension))
                best = &hits[i];
        }
        if (!best)
            return std::nullopt;
        return ThemeIcon{(*bases)[best->base] + "/" + std::string(name) + "." +
                             extensions[best->extension],
                         ""};
    }

    std::optional<ThemeIcon> find(std::string_view name, int size) {
        for (const std::string &themeName : chain) {
            auto found = themes.find(themeName);
            if (found == themes.end() || !found->second->valid)
                continue;
            Theme &t = *found->second;
            if (!t.scanned)
                scan(t);
            if (auto icon = lookup(t, name, size))
                return icon;
        }
        if (!looseScanned)
            scanLoose();
        return lookupLoose(name);
    }

    std::vector<Hit> scratch;
};

std::vector<std::string> iconBaseDirectories() {
    std::vector<std::string> result;
    result.push_back(homeDirectory() + "/.icons");
    result.push_back(xdgDataHome() + "/icons");
    for (const std::string &directory : xdgDataDirectories())
        result.push_back(directory + "/icons");
    result.push_back("/usr/share/pixmaps");
    return result;
}

IconTheme::IconTheme(const std::string &themeName, std::vector<std::string> baseDirectories)
    : requested(themeName), bases(std::move(baseDirectories)), state(std::make_unique<State>()) {
    if (bases.size() > maxBases)
        bases.resize(maxBases);
    state->bases = &bases;
    std::string home = homeDirectory();
    for (const std::string &base : bases)
        state->userBase.push_back(!home.empty() && home != "/" &&
                                  base.compare(0, home.size() + 1, home + "/") == 0);
}

IconTheme::~IconTheme() = default;

std::optional<ThemeIcon> IconTheme::find(const std::string &name, int size) {
    if (!FileScan::usableName(name) || name.size() > maxNameLength)
        return std::nullopt;
    if (!state->loaded)
        state->load(requested);
    size = std::clamp(size, 1, maxSize);
    if (auto icon = state->find(name, size))
        return icon;
    std::string_view stem;
    if (splitIconFile(name, stem) >= 0)
        return state->find(stem, size);
    return std::nullopt;
}

void IconTheme::prepare() {
    if (!state->loaded)
        state->load(requested);
    for (const std::string &name : state->chain) {
        auto found = state->themes.find(name);
        if (found != state->themes.end() && found->second->valid && !found->second->scanned)
            state->scan(*found->second);
    }
}

bool IconTheme::revalidate(bool deep) {
    State &s = *state;
    if (!s.loaded)
        return false;
    size_t count = bases.size();
    std::vector<bool> baseChanged(count, false), looseReplaced(count, false);
    State::Fresh looseFresh;
    for (size_t b = 0; b < count; ++b) {
        Stamp now = FileScan::stamp(bases[b]);
        baseChanged[b] = !now.same(s.baseStamps[b]);
        s.baseStamps[b] = now;
        if (s.looseScanned && !now.same(s.looseListings[b].stamp) &&
            State::relist(bases[b], now, s.looseListings[b], Hit{0, uint8_t(b), 0}, looseFresh))
            looseReplaced[b] = true;
    }
    bool changed = false;
    if (!looseFresh.empty()) {
        State::rebuild(s.loose, looseReplaced, count, looseFresh);
        changed = true;
    }
    bool chainChanged = false;
    for (const std::string &name : s.chain) {
        auto found = s.themes.find(name);
        if (found != s.themes.end() && s.revalidate(*found->second, baseChanged, deep, chainChanged))
            changed = true;
    }
    if (chainChanged) {
        std::vector<std::string> before = s.chain;
        s.computeChain(requested);
        changed = changed || s.chain != before;
    }
    return changed;
}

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
