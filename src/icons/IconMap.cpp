// Icon lookups by name, class and title pattern, with their cache.
#include "icons/IconMap.h"

#include "icons/IconLocator.h"
#include "imaging/MissingIcon.h"
#include "imaging/PngSurface.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <sys/stat.h>

namespace Rondure {

namespace {

char fold(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool sameCharacter(char a, char b, bool caseSensitive) {
    return caseSensitive ? a == b : fold(a) == fold(b);
}

// The last place in `subject` where the `length` characters of `segment`
// stand; null when they stand nowhere.
const char *lastOccurrence(const char *subject, const char *segment, size_t length,
                           bool caseSensitive) {
    size_t size = strlen(subject);
    if (length > size)
        return nullptr;
    for (size_t start = size - length + 1; start-- > 0;) {
        size_t i = 0;
        while (i < length && sameCharacter(subject[start + i], segment[i], caseSensitive))
            ++i;
        if (i == length)
            return subject + start;
    }
    return nullptr;
}

bool exists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

}  // namespace

bool wildcardMatch(const char *subject, const char *pattern, bool caseSensitive) {
    for (;;) {
        if (*pattern == '\0')
            return *subject == '\0';
        if (*pattern == '?') {
            if (*subject == '\0')
                return false;
            ++subject;
            ++pattern;
        } else if (*pattern != '*') {
            if (*subject == '\0' || !sameCharacter(*subject, *pattern, caseSensitive))
                return false;
            ++subject;
            ++pattern;
        } else {
            while (*pattern == '*' || *pattern == '?')
                ++pattern;
            if (*pattern == '\0')
                return true;
            size_t length = strcspn(pattern, "*?");
            const char *at = lastOccurrence(subject, pattern, length, caseSensitive);
            if (!at)
                return false;
            subject = at + length;
            pattern += length;
        }
    }
}

IconMap::~IconMap() {
    freeIcons();
}

void IconMap::clear() {
    clearRules();
    freeIcons();
    brokenFiles.clear();
}

Icon *IconMap::getIconByName(const std::string &name) {
    // The filler is kept under "": a window with an empty instance name
    // would otherwise join the fillers and vanish from the ring.
    if (name.empty())
        return nullptr;
    return loadIcon(name);
}

Icon *IconMap::getIconByClass(const std::string &windowClass) {
    auto alias = classAliases.find(windowClass);
    return alias == classAliases.end() ? nullptr : getIconByName(alias->second);
}

Icon *IconMap::getIconByTitle(const std::string &title) {
    for (const auto &alias : titleAliases)
        if (wildcardMatch(title.c_str(), alias.first.c_str(), false))
            return getIconByName(alias.second);
    return nullptr;
}

Icon *IconMap::getMissingIcon(const std::string &name) {
    if (!missingSurface) {
        if (!missingIconFile.empty() && exists(missingIconFile))
            missingSurface = decode(missingIconFile);
        if (!missingSurface) {
            std::istringstream builtIn(
                std::string(reinterpret_cast<const char *>(missingIconPng), missingIconPngSize));
            missingSurface = new PngSurface(builtIn);
        }
    }
    return createIcon(*missingSurface, name);
}

Icon *IconMap::getFillerIcon() {
    if (!fillerSurface) {
        if (!fillerIconFile.empty() && exists(fillerIconFile))
            fillerSurface = decode(fillerIconFile);
        if (!fillerSurface) {
            fillerSurface = new ArgbSurface(1, 1);
            memset(fillerSurface->getData(), 0, fillerSurface->getSize());
        }
    }
    return createIcon(*fillerSurface, "");
}

Icon *IconMap::loadIcon(std::string name) {
    auto alias = nameAliases.find(name);
    if (alias != nameAliases.end())
        name = alias->second;
    auto known = icons.find(name);
    if (known != icons.end())
        return known->second;
    Icon *icon = nullptr;
    IconLocator(paths).find(name, [&](const std::string &file) {
        ArgbSurface *surface = decode(file);
        if (!surface)
            return false;
        icon = createIcon(*surface, name);
        delete surface;
        return true;
    });
    return icon;
}

Icon *IconMap::createIcon(const ArgbSurface &surface, const std::string &name) {
    Icon *icon = new Icon(surface);
    auto entry = icons.find(name);
    if (entry == icons.end()) {
        icons.emplace(name, icon);
    } else {
        replaced.push_back(entry->second);
        entry->second = icon;
    }
    return icon;
}

void IconMap::freeIcons() {
    for (auto &entry : icons)
        delete entry.second;
    icons.clear();
    for (Icon *icon : replaced)
        delete icon;
    replaced.clear();
    delete missingSurface;
    missingSurface = nullptr;
    delete fillerSurface;
    fillerSurface = nullptr;
}

void IconMap::releaseReplacedIcons(const std::set<const Icon *> &inUse) {
    size_t kept = 0;
    for (Icon *icon : replaced) {
        if (inUse.count(icon))
            replaced[kept++] = icon;
        else
            delete icon;
    }
    replaced.resize(kept);
}

ArgbSurface *IconMap::decode(const std::string &file) {
    if (tolerant && brokenFiles.count(file))
        return nullptr;
    try {
        return new PngSurface(file);
    } catch (const char *message) {
        if (!tolerant)
            throw;
        brokenFiles.insert(file);
        fprintf(stderr, "skipping icon file \"%s\": %s\n", file.c_str(), message);
        return nullptr;
    }
}

}  // namespace Rondure
