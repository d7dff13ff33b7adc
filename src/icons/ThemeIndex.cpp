// index.theme read into data, and the choice among a theme's directories by size.
#include "icons/ThemeIndex.h"

#include "base/FileScan.h"
#include "base/KeyFile.h"
#include "base/Strings.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace Rondure {

// The position in this table is the number splitIconFile returns, and a lower number wins a tie in
// bestHit and bestLooseHit, so changing the order changes which file is picked.
const char *const iconExtensions[iconExtensionCount] = {"png", "svg", "xpm"};

// Returns the extension's position in iconExtensions, or -1 with `stem` left untouched. The last
// dot decides: "a.b.svg" gives 1 and the stem "a.b", while ".png" and "a.PNG" give -1. `stem` is a
// view into the caller's characters and lives no longer than they do.
int splitIconFile(std::string_view file, std::string_view &stem) {
    size_t dot = file.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return -1;
    for (int e = 0; e < iconExtensionCount; ++e) {
        if (file.substr(dot + 1) == iconExtensions[e]) {
            stem = file.substr(0, dot);
            return e;
        }
    }
    return -1;
}

// `wanted` is before scaling here, while distance and pictureSize take pixels. A threshold
// directory of size 48 and threshold 2 matches 46 to 50, at its own scale only.
bool ThemeDirectory::matches(int wanted, int lookupScale) const {
    if (scale != lookupScale)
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

// How far the directory is from `wanted` pixels, with its sizes multiplied by its scale. Zero
// doesn't imply a match: a fixed directory of size 24 at scale 2 is at distance 0 from 48 pixels,
// yet matches(48, 1) is false.
long ThemeDirectory::distance(long wanted) const {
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

long ThemeDirectory::pictureSize(long wanted) const {
    if (type == DirectoryType::scalable)
        return std::clamp(wanted, long(minSize) * scale, long(maxSize) * scale);
    // Fixed and threshold directories ignore `wanted`: size 48 at scale 2 gives 96.
    return long(size) * scale;
}

namespace {

std::vector<std::string> splitList(std::string_view value) {
    std::vector<std::string> items;
    size_t start = 0;
    // `start` may equal the size, which yields one empty item that is dropped; after the last item
    // it is one past the size and the loop ends. So "a,, b," gives "a" and "b".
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
    // Nine digits at most keep the sum below 1000000000, so neither `long` nor `int` can overflow.
    // On failure `value` is left alone, and the caller sets its own default.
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
    // A leading, trailing or doubled slash produces an empty component, which is put to usableName
    // like the others.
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

// Values stay as text until the whole file is read, since a directory's group may come before the
// list that names it.
struct DirectoryKeys {
    std::string size, scale, minSize, maxSize, threshold, type;
};

}  // namespace

ThemeIndex ThemeIndex::parse(std::string_view content) {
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
            // Past the limit new groups are ignored, but a repeated header still reaches its
            // earlier entry, where later values replace the former ones. The pointer stays valid
            // as the map grows, because rehashing an unordered_map doesn't move its elements.
            if (!inTheme && (groups.size() < maxThemeDirectories * 2 || groups.count(group)))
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

    ThemeIndex index;
    std::unordered_set<std::string> seen;
    // Scaled directories follow the plain ones; this order becomes the directory number that
    // settles ties in bestHit.
    std::vector<std::string> listed = splitList(directories);
    for (std::string &path : splitList(scaledDirectories))
        listed.push_back(std::move(path));
    for (const std::string &path : listed) {
        if (index.directories.size() >= maxThemeDirectories)
            break;
        auto found = groups.find(path);
        // The insertion into `seen` comes last, so a path listed twice is taken once, at its first
        // place.
        if (found == groups.end() || !usableDirectory(path) || !seen.insert(path).second)
            continue;
        const DirectoryKeys &k = found->second;
        ThemeDirectory directory;
        directory.path = path;
        // Size is the one key a directory can't do without. The others fall back when absent or
        // out of range: with Size 48 alone, the minimum and maximum are 48, the scale 1 and the
        // threshold 2.
        if (!parseNumber(k.size, 1, maxThemeIconSize, directory.size))
            continue;
        if (!parseNumber(k.scale, 1, maxThemeScale, directory.scale))
            directory.scale = 1;
        if (!parseNumber(k.minSize, 1, maxThemeIconSize, directory.minSize))
            directory.minSize = directory.size;
        if (!parseNumber(k.maxSize, 1, maxThemeIconSize, directory.maxSize))
            directory.maxSize = directory.size;
        if (!parseNumber(k.threshold, 0, maxThemeIconSize, directory.threshold))
            directory.threshold = 2;
        if (k.type == "Fixed")
            directory.type = DirectoryType::fixed;
        else if (k.type == "Scalable")
            directory.type = DirectoryType::scalable;
        index.directories.push_back(std::move(directory));
    }
    for (std::string &parent : splitList(inherits)) {
        if (FileScan::usableName(parent) && index.parents.size() < maxThemeParents)
            index.parents.push_back(std::move(parent));
    }
    return index;
}

// Returns a pointer into `hits`, or null when `count` is 0. Each hit's directory must be a valid
// position in this same index, as it is used unchecked.
const ThemeHit *bestHit(const ThemeIndex &index, const ThemeHit *hits, size_t count, int size,
                        int scale) {
    const long pixels = long(size) * scale;
    const ThemeHit *best = nullptr;
    bool bestExact = false;
    long bestDistance = 0, bestPicture = 0;
    for (const ThemeHit *hit = hits; hit != hits + count; ++hit) {
        const ThemeDirectory &directory = index.directories[hit->directory];
        bool exact = directory.matches(size, scale);
        long distance = directory.distance(pixels);
        long picture = directory.pictureSize(pixels);
        // A match beats any non-match, and between two matches only the final tie-break counts.
        // Otherwise the nearer wins, then the larger: for 36 pixels, fixed 24 and 48 are both 12
        // away, so 48 is taken.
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
            better = std::make_tuple(hit->directory, hit->base, hit->extension) <
                     std::make_tuple(best->directory, best->base, best->extension);
        if (better) {
            best = hit;
            bestExact = exact;
            bestDistance = distance;
            bestPicture = picture;
        }
    }
    return best;
}

// Ignores sizes and directories: the lowest base wins, then the lowest extension, and the earlier
// hit when both are equal. Null when there are no hits.
const ThemeHit *bestLooseHit(const ThemeHit *hits, size_t count) {
    const ThemeHit *best = nullptr;
    for (const ThemeHit *hit = hits; hit != hits + count; ++hit)
        if (!best || std::make_pair(hit->base, hit->extension) < std::make_pair(best->base, best->extension))
            best = hit;
    return best;
}

}  // namespace Rondure
