// Noticing cheaply what changed in the installed themes, and rereading only that.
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

#include "icons/IconThemeState.h"

#include <algorithm>

namespace Rondure {

void IconTheme::State::watchAncestors(Theme &theme, size_t b) {
    Root &root = theme.roots[b];
    root.ancestors.clear();
    if (!userBase[b] || root.cache)
        return;
    std::unordered_set<std::string> seen;
    for (const ThemeDirectory &directory : theme.index.directories) {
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

bool IconTheme::State::cacheOutdated(Theme &theme, size_t b, const IconThemeCache &cache,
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

void IconTheme::State::rebuild(NameIndex &index, const std::vector<bool> &replaced, size_t bases,
                               const Fresh &fresh) {
    NameIndex result;
    index.forEach([&](std::string_view name, ThemeHit hit) {
        if (!replaced[size_t(hit.directory) * bases + hit.base])
            result.add(name, hit);
    });
    for (const auto &listing : fresh)
        for (const auto &icon : listing.second.icons)
            result.add(icon.first, ThemeHit{listing.first.directory, listing.first.base,
                                       uint8_t(icon.second)});
    result.finish();
    index = std::move(result);
}

bool IconTheme::State::relist(const std::string &path, const Stamp &now, Listing &listing,
                              ThemeHit where, Fresh &fresh) {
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

void IconTheme::State::probe(Theme &theme, size_t b, bool full, std::vector<bool> &replaced, Fresh &fresh) {
    Root &root = theme.roots[b];
    const std::vector<ThemeDirectory> &directories = theme.index.directories;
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
            relist(path, now, listing, ThemeHit{uint16_t(d), uint8_t(b), 0}, fresh))
            replaced[d * bases->size() + b] = true;
    }
    if (full)
        watchAncestors(theme, b);
}

bool IconTheme::State::refresh(Theme &theme, size_t b, bool rootChanged, bool deep,
                               std::vector<bool> &replaced, Fresh &fresh) {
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

bool IconTheme::State::revalidate(Theme &theme, const std::vector<bool> &baseChanged, bool deep,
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
        ThemeIndex before = theme.index;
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
            State::relist(bases[b], now, s.looseListings[b], ThemeHit{0, uint8_t(b), 0}, looseFresh))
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

}  // namespace Rondure
