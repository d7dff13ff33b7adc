// Icon theme lookup: index.theme, the inheritance walk, directory listings
// kept in memory, and revalidation by a few stat calls.
//
// What revalidate() notices, and at what cost when nothing changed:
// - Each base directory is stat'ed (one call each). Its time changes when a
//   theme directory or a loose icon (/usr/share/pixmaps) is added or removed.
//   Theme directories in a base directory are stat'ed again only then.
// - Each theme directory that exists is stat'ed, with its index.theme (two
//   calls each). Package tools finish an installation into a theme by
//   replacing icon-theme.cache, and the replacement (a rename) changes the
//   theme directory's time; only then are the theme's icon directories
//   stat'ed, and only those whose time changed are listed again. An edited
//   index.theme is read again; if its directories or parents changed, the
//   theme is listed anew and the inheritance walked again.
// - In the user's own base directories (under $HOME), where icons are copied
//   by hand and no cache is rebuilt, every existing icon directory and the
//   directories above them are stat'ed too: a few more calls, and only for
//   themes the user actually has there.
// What it does not notice: an icon added to a theme outside $HOME without
// anything replacing that theme's cache (revalidate(true) finds it, at the
// cost of a stat per icon directory), and a file rewritten in place under
// the same name (its listing is the same). A listing or stamp taken within
// two seconds of a change is not trusted and is checked again next time, so
// a change in the same clock tick as a read is not lost.
#include "icons/IconTheme.h"

#include "icons/FileScan.h"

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
int splitIconFile(const std::string &file, std::string_view &stem) {
    size_t dot = file.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return -1;
    for (int e = 0; e < extensionCount; ++e) {
        if (file.compare(dot + 1, std::string::npos, extensions[e]) == 0) {
            stem = std::string_view(file.data(), dot);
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

std::string_view trim(std::string_view text) {
    size_t start = 0, end = text.size();
    while (start < end && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r'))
        --end;
    return text.substr(start, end - start);
}

std::vector<std::string> splitList(std::string_view value) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= value.size()) {
        size_t end = value.find(',', start);
        if (end == std::string_view::npos)
            end = value.size();
        std::string_view item = trim(value.substr(start, end - start));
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
    std::string group;
    DirectoryKeys *keys = nullptr;
    bool inTheme = false;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        std::string_view line = trim(std::string_view(content).substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        if (line.front() == '[') {
            inTheme = false;
            keys = nullptr;
            if (line.back() != ']')
                continue;
            group = std::string(line.substr(1, line.size() - 2));
            if (group == "Icon Theme")
                inTheme = true;
            else if (groups.size() < maxDirectories * 2 || groups.count(group))
                keys = &groups[group];
            continue;
        }
        size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string_view key = trim(line.substr(0, equals));
        std::string_view value = trim(line.substr(equals + 1));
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

// One directory listing as it was last read.
struct Listing {
    Stamp stamp;
    uint64_t hash = 0;
};

// A theme's directory in one base directory.
struct Root {
    Stamp stamp;
    Stamp indexStamp;
    std::vector<Listing> listings;                           // per directory of the index
    std::vector<std::pair<std::string, Stamp>> ancestors;   // user bases only
};

struct Theme {
    std::string name;
    bool valid = false;  // some base directory has its index.theme
    Index index;
    std::vector<Root> roots;  // per base directory
    bool scanned = false;
    NameIndex icons;
};

// The names found in one listing, with the order-free hash of the listing.
struct Found {
    std::vector<std::pair<std::string, int>> icons;  // stem and extension
    uint64_t hash = 0;
};

// Lists `path` for icon files; false when it cannot be opened.
bool listIcons(const std::string &path, Found &found, Stamp &directoryStamp) {
    std::vector<FileScan::Entry> entries;
    found = Found();
    if (!FileScan::listDirectory(path, maxListing, entries, &directoryStamp))
        return false;
    for (const FileScan::Entry &entry : entries) {
        std::string_view stem;
        int extension = entry.kind == FileScan::EntryKind::file ? splitIconFile(entry.name, stem) : -1;
        if (extension < 0)
            continue;
        found.icons.emplace_back(std::string(stem), extension);
        // A sum does not depend on the order in which the directory lists.
        found.hash += FileScan::hash(entry.name);
    }
    found.hash += found.icons.size();
    return true;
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

    std::string rootPath(const Theme &theme, size_t base) const {
        return (*bases)[base] + "/" + theme.name;
    }

    // Reads the theme's index from the first base directory that has one,
    // and records the stamps of its directories there.
    void loadIndex(Theme &theme) {
        theme.valid = false;
        theme.index = Index();
        theme.roots.assign(bases->size(), Root());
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
        if (!userBase[b])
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

    // Lists every icon directory of the theme in every base directory.
    void scan(Theme &theme) {
        theme.icons = NameIndex();
        theme.scanned = true;
        if (!theme.valid)
            return;
        const std::vector<Directory> &directories = theme.index.directories;
        for (size_t b = 0; b < bases->size(); ++b) {
            Root &root = theme.roots[b];
            root.listings.assign(directories.size(), Listing());
            if (!root.stamp.exists)
                continue;
            std::string prefix = rootPath(theme, b) + "/";
            Found found;
            for (size_t d = 0; d < directories.size(); ++d) {
                if (!listIcons(prefix + directories[d].path, found, root.listings[d].stamp))
                    continue;
                root.listings[d].hash = found.hash;
                for (const auto &icon : found.icons)
                    theme.icons.add(icon.first, Hit{uint16_t(d), uint8_t(b), uint8_t(icon.second)});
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
            Found found;
            if (!listIcons((*bases)[b], found, looseListings[b].stamp))
                continue;
            looseListings[b].hash = found.hash;
            for (const auto &icon : found.icons)
                loose.add(icon.first, Hit{0, uint8_t(b), uint8_t(icon.second)});
        }
        loose.finish();
    }

    // Rebuilds an index with the listings in `replaced` swapped for `fresh`.
    static void rebuild(NameIndex &index, const std::vector<bool> &replaced, size_t bases,
                        const std::vector<std::pair<Hit, Found>> &fresh) {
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

    // Stats one listing and lists it again when it changed; true when its
    // icons differ from before (they are then in `fresh`).
    bool recheck(const std::string &path, Listing &listing, Hit where,
                 std::vector<std::pair<Hit, Found>> &fresh) {
        Stamp now = FileScan::stamp(path);
        if (now.same(listing.stamp))
            return false;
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

    // Checks one root of a scanned theme; `full` stats every icon directory,
    // else only the existing ones and their ancestors (user bases).
    void probe(Theme &theme, size_t b, bool full, std::vector<bool> &replaced,
               std::vector<std::pair<Hit, Found>> &fresh) {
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
            if (recheck(prefix + directories[d].path, listing, Hit{uint16_t(d), uint8_t(b), 0}, fresh))
                replaced[d * bases->size() + b] = true;
        }
        if (full)
            watchAncestors(theme, b);
    }

    // Revalidates one theme of the chain; true when lookups may differ.
    bool revalidate(Theme &theme, const std::vector<bool> &baseChanged, bool deep,
                    bool &chainChanged) {
        size_t count = bases->size();
        bool indexChanged = false;
        std::vector<bool> full(count, false), check(count, false);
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
            if (now.exists && (deep || !now.same(root.stamp)))
                full[b] = true;
            else if (now.exists && userBase[b])
                check[b] = true;
            if (!now.exists && root.stamp.exists)
                full[b] = true;  // everything there is gone
            root.stamp = now;
        }
        if (indexChanged) {
            Index before = theme.index;
            bool wasValid = theme.valid;
            std::vector<Root> roots = theme.roots;
            loadIndex(theme);
            if (theme.valid != wasValid || !(theme.index == before)) {
                chainChanged = chainChanged || theme.index.parents != before.parents ||
                               theme.valid != wasValid;
                theme.scanned = false;
                theme.icons = NameIndex();
                return true;
            }
            // The same index: keep what was listed, with the new stamps.
            for (size_t b = 0; b < count; ++b) {
                roots[b].stamp = theme.roots[b].stamp;
                roots[b].indexStamp = theme.roots[b].indexStamp;
            }
            theme.roots = std::move(roots);
        }
        if (!theme.scanned || !theme.valid)
            return false;
        std::vector<bool> replaced(theme.index.directories.size() * count, false);
        std::vector<std::pair<Hit, Found>> fresh;
        for (size_t b = 0; b < count; ++b) {
            Root &root = theme.roots[b];
            if (root.listings.size() != theme.index.directories.size())
                root.listings.assign(theme.index.directories.size(), Listing());
            if (full[b] || check[b])
                probe(theme, b, full[b], replaced, fresh);
        }
        if (fresh.empty())
            return false;
        rebuild(theme.icons, replaced, count, fresh);
        return true;
    }

    std::optional<ThemeIcon> lookup(Theme &theme, std::string_view name, int size) const {
        size_t count = 0;
        const Hit *hits = theme.icons.find(name, count);
        const Hit *best = nullptr;
        bool bestExact = false;
        long bestDistance = 0, bestPicture = 0;
        for (size_t i = 0; i < count; ++i) {
            const Hit &hit = hits[i];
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
};

std::vector<std::string> iconBaseDirectories() {
    std::vector<std::string> result;
    result.push_back(FileScan::home() + "/.icons");
    result.push_back(FileScan::dataHome() + "/icons");
    for (const std::string &directory : FileScan::dataDirectories())
        result.push_back(directory + "/icons");
    result.push_back("/usr/share/pixmaps");
    return result;
}

IconTheme::IconTheme(const std::string &themeName, std::vector<std::string> baseDirectories)
    : requested(themeName), bases(std::move(baseDirectories)), state(std::make_unique<State>()) {
    if (bases.size() > maxBases)
        bases.resize(maxBases);
    state->bases = &bases;
    std::string home = FileScan::home();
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

bool IconTheme::revalidate(bool deep) {
    State &s = *state;
    if (!s.loaded)
        return false;
    bool changed = false;
    size_t count = bases.size();
    std::vector<bool> baseChanged(count, false);
    std::vector<bool> looseReplaced(count, false);
    std::vector<std::pair<Hit, Found>> looseFresh;
    for (size_t b = 0; b < count; ++b) {
        Stamp now = FileScan::stamp(bases[b]);
        baseChanged[b] = !now.same(s.baseStamps[b]);
        s.baseStamps[b] = now;
        if (s.looseScanned && !now.same(s.looseListings[b].stamp)) {
            // Already stat'ed: recheck() would stat again, so list here.
            Listing &listing = s.looseListings[b];
            Found found;
            Stamp listed;
            bool had = listing.stamp.exists;
            if (!now.exists || !listIcons(bases[b], found, listed)) {
                listing = Listing();
                listing.stamp = now.exists ? Stamp() : now;
                if (had) {
                    looseReplaced[b] = true;
                    looseFresh.emplace_back(Hit{0, uint8_t(b), 0}, Found());
                }
            } else {
                bool differs = !had || found.hash != listing.hash;
                listing.stamp = listed;
                listing.hash = found.hash;
                if (differs) {
                    looseReplaced[b] = true;
                    looseFresh.emplace_back(Hit{0, uint8_t(b), 0}, std::move(found));
                }
            }
        }
    }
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
