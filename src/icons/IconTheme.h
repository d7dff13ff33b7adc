// Icon themes on disk: finding the file of an icon name at a size in a theme,
// the themes it inherits from and the fallback directories, and noticing
// cheaply when what is installed changes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Rondure {

// Where a name was found. `theme` is the theme's directory name, or "" for a
// file lying directly in a base directory (such as /usr/share/pixmaps).
struct ThemeIcon {
    std::string file;
    std::string theme;
};

// $HOME/.icons, $XDG_DATA_HOME/icons, each $XDG_DATA_DIRS/icons, then
// /usr/share/pixmaps, as the environment says now.
std::vector<std::string> iconBaseDirectories();

// How the installed theme of this name is spelt: `name` itself when a base
// directory holds NAME/index.theme, else the name of an installed theme that
// differs from it in the case of A-Z only (the first base directory that
// has one, the first name in byte order there), else "".
std::string installedThemeSpelling(const std::string &name, const std::vector<std::string> &bases);

class IconTheme {
public:
    // Nothing is read until the first lookup. An unusable theme name (with
    // "/", ".", "..") or a theme that is nowhere installed leaves hicolor
    // and the base directories.
    explicit IconTheme(const std::string &themeName,
                       std::vector<std::string> baseDirectories = iconBaseDirectories());
    virtual ~IconTheme();
    IconTheme(const IconTheme &) = delete;
    IconTheme &operator=(const IconTheme &) = delete;

    // The file for `name` drawn at `size` at `scale` (size × scale pixels):
    // the theme, then what it inherits depth first, hicolor last, then files
    // lying directly in the base directories. Within a theme a directory of
    // exactly that size and scale wins, else the nearest in pixels; of two
    // equally near, the larger picture (bestHit). A name ending
    // in .png, .svg or .xpm that is not found is tried without it. A name
    // with "/" or "." or ".." finds nothing. A theme is read the first time
    // it is needed; later lookups are in memory, or read a few blocks of a
    // theme's icon-theme.cache. Never checks that the file is still there.
    std::optional<ThemeIcon> find(const std::string &name, int size, int scale = 1);
    // Reads now what the first lookups would: the indexes of the themes
    // walked and their caches or listings (not the base directories' loose files).
    void prepare();

    // Checks whether what was read changed on disk and rereads only that;
    // true when a lookup may now give another answer. Without `deep` this
    // costs a few stat calls when nothing changed; `deep` also checks every
    // icon directory of the system's themes, for when something else (a new
    // desktop entry, say) hints that a program was installed. What it notices
    // is described at the top of IconThemeRevalidation.cpp.
    bool revalidate(bool deep = false);

    const std::string &themeName() const { return requested; }
    // The themes a lookup walks, in order (after the first lookup).
    std::vector<std::string> themeChain() const;

private:
    struct State;
    std::string requested;
    std::vector<std::string> bases;
    std::unique_ptr<State> state;
};

}  // namespace Rondure
