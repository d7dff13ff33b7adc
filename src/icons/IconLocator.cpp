// Icon files in the icon directories, the theme and desktop entries.
#include "icons/IconLocator.h"

#include "base/Strings.h"
#include "icons/DesktopEntries.h"
#include "icons/IconTheme.h"

#include <sys/stat.h>

#include <algorithm>

namespace Rondure {

namespace {

bool isFile(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

bool IconLocator::usableAsFileName(const std::string &name) {
    // The system calls would end a name at a zero byte, and find another file.
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
           name != "." && name != "..";
}

std::vector<IconCandidate> IconLocator::inDirectories(const std::string &name) const {
    std::vector<IconCandidate> found;
    if (!usableAsFileName(name) || paths.empty())
        return found;
    for (const std::string &directory : paths) {
        std::string candidate;
        candidate.reserve(directory.size() + name.size() + 4);
        candidate += directory;
        for (char c : name)
            candidate += asciiLower(c);
        candidate += ".png";
        struct stat info;
        // Any kind of entry counts; a directory then fails to decode.
        if (stat(candidate.c_str(), &info) == 0)
            found.push_back(IconCandidate{candidate, candidate});
    }
    return found;
}

std::optional<IconCandidate> IconLocator::inTheme(const std::string &name) const {
    if (!iconTheme || name.empty())
        return std::nullopt;
    std::optional<ThemeIcon> found =
        iconTheme->find(name, std::max(1, lookupSize / lookupScale), lookupScale);
    if (!found)
        return std::nullopt;
    // Files lying loose in a base directory belong to no theme: the walk of
    // the theme asked for found them.
    const std::string &theme = found->theme.empty() ? iconTheme->themeName() : found->theme;
    return IconCandidate{found->file, "theme " + theme + ": " + found->file};
}

std::optional<IconCandidate> IconLocator::forEntry(const DesktopEntry &entry) const {
    if (entry.icon.empty())
        return std::nullopt;
    if (entry.icon[0] == '/') {
        if (!isFile(entry.icon))
            return std::nullopt;
        return IconCandidate{entry.icon, "desktop entry " + entry.id + ": " + entry.icon};
    }
    std::optional<IconCandidate> themed = inTheme(entry.icon);
    if (themed)
        themed->origin = "desktop entry " + entry.id + ": " + themed->file;
    return themed;
}

}  // namespace Rondure
