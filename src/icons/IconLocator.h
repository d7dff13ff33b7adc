// Finding the files that an icon name stands for, apart from decoding and
// caching them (IconMap).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Rondure {

class IconLocator {
public:
    // `paths` are the icon directories, each ending in "/"; they must outlive
    // the locator.
    explicit IconLocator(const std::vector<std::string> &directories) : paths(directories) {}

    // Hands each existing file for `name`, best first, to `take` until it
    // returns true (the file was usable); true when one was taken. A name is
    // looked for as NAME.png in lower case in the icon directories; names
    // that could reach outside them ("/" in them, "." and "..") or name
    // another file (a zero byte in them) find nothing.
    bool find(const std::string &name, const std::function<bool(const std::string &)> &take) const;

    // Names of other clients' windows must never become paths elsewhere.
    static bool usableAsFileName(const std::string &name);

private:
    const std::vector<std::string> &paths;
};

}  // namespace Rondure
