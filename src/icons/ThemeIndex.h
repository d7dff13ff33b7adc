// What an icon theme's index.theme says, and how a size chooses among the
// theme's directories: pure, from text to data, touching no file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Rondure {

// Bounds on what other programs' files may make us hold.
constexpr size_t maxThemeDirectories = 4096;
constexpr size_t maxThemeParents = 64;
constexpr int maxThemeIconSize = 65535;
constexpr int maxThemeScale = 64;

// The file name extensions of icons, in the order their index counts.
constexpr int iconExtensionCount = 3;
extern const char *const iconExtensions[iconExtensionCount];
// The extension index of an icon file name ("name.svg": 1), with its stem;
// -1 for other files.
int splitIconFile(std::string_view file, std::string_view &stem);

enum class DirectoryType { fixed, scalable, threshold };

// One icon directory of a theme, as its group in index.theme describes it.
struct ThemeDirectory {
    std::string path;  // relative to the theme, such as "48x48/apps"
    int size = 0;
    int scale = 1;
    int minSize = 0;
    int maxSize = 0;
    int threshold = 2;
    DirectoryType type = DirectoryType::threshold;

    bool operator==(const ThemeDirectory &o) const {
        return path == o.path && size == o.size && scale == o.scale && minSize == o.minSize &&
               maxSize == o.maxSize && threshold == o.threshold && type == o.type;
    }

    // Whether its pictures fit `wanted` at `lookupScale` exactly: a
    // directory of another scale never does.
    bool matches(int wanted, int lookupScale = 1) const;
    // How far its pictures are from `wanted` pixels; never negative.
    long distance(long wanted) const;
    // The size of the pictures it gives for `wanted`.
    long pictureSize(long wanted) const;
};

struct ThemeIndex {
    std::vector<ThemeDirectory> directories;
    std::vector<std::string> parents;  // Inherits, usable names only

    bool operator==(const ThemeIndex &o) const {
        return directories == o.directories && parents == o.parents;
    }

    // Reads an index.theme: the directories of Directories and then
    // ScaledDirectories that have a group with a usable Size and a usable
    // relative path (each once, at most maxThemeDirectories), and Inherits.
    // Other bad values take their defaults.
    static ThemeIndex parse(std::string_view content);
};

// Where a theme has a file of some name: the directory in its index, the
// base directory it lies under, and its extension.
struct ThemeHit {
    uint16_t directory;
    uint8_t base;
    uint8_t extension;
};

// The hit a lookup at `size` and `scale` takes (pictures of size × scale
// pixels): a directory of that scale that matches exactly, else the nearest
// in pixels, whatever its scale; of two equally near, the larger picture
// (shrinking looks better than blowing up); then the first directory in the
// index, the first base directory, png before svg before xpm. Null for no hits.
const ThemeHit *bestHit(const ThemeIndex &index, const ThemeHit *hits, size_t count, int size,
                        int scale = 1);
// Of files lying loose in the base directories: the first base directory,
// then the extension order.
const ThemeHit *bestLooseHit(const ThemeHit *hits, size_t count);

}  // namespace Rondure
