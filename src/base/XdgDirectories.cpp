// The XDG base directories from the environment, with their defaults.
#include "base/XdgDirectories.h"

#include "base/Home.h"

#include <cstdlib>

namespace Rondure {

namespace {

// An absolute path from the environment, else "".
std::string absoluteVariable(const char *name) {
    const char *value = getenv(name);
    // The caller cannot tell unset, empty and relative values apart; all of them lead to its
    // default.
    if (!value || value[0] != '/')
        return "";
    return value;
}

}  // namespace

std::string xdgDataHome() {
    std::string value = absoluteVariable("XDG_DATA_HOME");
    return value.empty() ? homeDirectory() + "/.local/share" : value;
}

std::vector<std::string> xdgDataDirectories() {
    const char *value = getenv("XDG_DATA_DIRS");
    std::string list = value && *value ? value : "/usr/local/share:/usr/share";
    std::vector<std::string> result;
    size_t start = 0;
    // Each pass takes one item between colons. An empty item, as in "/a::/b" or after a trailing
    // colon, is dropped below.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        std::string item = list.substr(start, end - start);
        // The length test keeps "/" itself from becoming empty.
        while (item.size() > 1 && item.back() == '/')
            item.pop_back();
        // Compared after the slashes are gone, so "/usr/share/" and "/usr/share" count once. The
        // first mention keeps its place in the order.
        bool seen = false;
        for (const std::string &known : result)
            seen = seen || known == item;
        if (!item.empty() && item[0] == '/' && !seen)
            result.push_back(item);
        start = end + 1;
    }
    // Reached when the variable is set but holds no absolute path, such as "share:data".
    if (result.empty())
        result = {"/usr/local/share", "/usr/share"};
    return result;
}

std::string xdgConfigHome() {
    std::string value = absoluteVariable("XDG_CONFIG_HOME");
    return value.empty() ? homeDirectory() + "/.config" : value;
}

std::string xdgCacheHome() {
    std::string value = absoluteVariable("XDG_CACHE_HOME");
    if (!value.empty())
        return value;
    // Without a home the result is "", since the suffix alone would name "/.cache" in the root
    // directory. Callers must check for it.
    const std::string home = homeDirectory();
    return home.empty() ? "" : home + "/.cache";
}

}  // namespace Rondure
