// Finding the home directory once per process.
#include "base/Home.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace Rondure {

std::string homeDirectory() {
    static std::string cached;
    if (!cached.empty())
        return cached;
    std::string found;
    // A HOME that is set but empty still takes this branch, so the password database is not asked;
    // the empty result is not cached and the next call looks again.
    if (const char *home = getenv("HOME")) {
        found = home;
    } else if (const struct passwd *entry = getpwuid(getuid())) {
        if (entry->pw_dir)
            found = entry->pw_dir;
    }
    if (!found.empty())
        cached = found;
    return found;
}

std::string expandHome(const std::string &path) {
    // "~/icons" keeps its slash through substr(1), so none is added.
    if (!path.empty() && path[0] == '~')
        return homeDirectory() + path.substr(1);
    return path;
}

}  // namespace Rondure
