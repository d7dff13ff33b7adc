// Finding the files that an icon name stands for, apart from making icons of
// them (IconMap): the icon directories, the icon theme and the icon a desktop
// entry names.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Rondure {

struct DesktopEntry;
class IconTheme;

// A file a picture can be drawn from, and how it was found, in the words
// rondure -p prints: the file alone (an icon directory), "theme NAME: FILE"
// or "desktop entry ID: FILE".
struct IconCandidate {
    std::string file;
    std::string origin;
};

class IconLocator {
public:
    // `paths` are the icon directories, each ending in "/"; they must outlive
    // the locator, and so must `theme` (null: no theme). `size` is the edge
    // in pixels a theme lookup looks for, among the theme's directories of
    // `scale` first (its Scale=2 directories hold pictures twice their Size).
    explicit IconLocator(const std::vector<std::string> &directories, IconTheme *theme = nullptr,
                         int size = 0, int scale = 1)
        : paths(directories), iconTheme(theme), lookupSize(size), lookupScale(scale) {}

    // The existing files for `name` in the icon directories, in their order:
    // NAME.png in lower case. Names that could reach outside them ("/" in
    // them, "." and "..") or name another file (a zero byte in them) find
    // nothing.
    std::vector<IconCandidate> inDirectories(const std::string &name) const;

    // The file of `name` in the theme (its inheritance and the base
    // directories included) at the size looked for; nothing without a theme.
    std::optional<IconCandidate> inTheme(const std::string &name) const;
    // The entry's Icon: an absolute path to a file that exists, else a name
    // looked up in the theme; nothing for an entry without one.
    std::optional<IconCandidate> forEntry(const DesktopEntry &entry) const;

    // Names of other clients' windows must never become paths elsewhere.
    static bool usableAsFileName(const std::string &name);

private:
    const std::vector<std::string> &paths;
    IconTheme *iconTheme;
    int lookupSize;
    int lookupScale;
};

}  // namespace Rondure
