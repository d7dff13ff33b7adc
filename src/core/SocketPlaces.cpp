// The rule for the instance socket's place, and the private directories it may use.
#include "core/SocketPlaces.h"

#include "base/Failure.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Rondure {

namespace {

// What the address of a socket holds.
constexpr size_t addressBytes = sizeof(sockaddr_un::sun_path);

// Empty text fails, so ":" and ":0." do not parse and canonicalDisplayName returns them unchanged.
bool allDigits(const std::string &text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Works on the text, so a number of any length cannot overflow: "007" becomes "7" and "000"
// becomes "0".
std::string withoutLeadingZeros(const std::string &digits) {
    std::string::size_type first = digits.find_first_not_of('0');
    return first == std::string::npos ? "0" : digits.substr(first);
}

// FNV-1a: enough to tell one user's configurations apart in a directory
// nobody else can write to.
std::string hashOf(const std::string &text) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    static const char digits[] = "0123456789abcdef";
    // Filled from the last digit backwards, four bits at a time. Leading zeros stay, so every hash
    // is 16 characters long.
    std::string hex(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4)
        hex[size_t(i)] = digits[hash & 15];
    return hex;
}

// "." components and repeated slashes go; ".." stays, since a link before
// it decides where it leads.
std::string tidied(const std::string &absolute) {
    std::string result;
    std::string::size_type start = 0;
    // The bound includes the size itself: for a path ending in a slash the last round sees an
    // empty part and drops it. "/a//./b/" comes out as "/a/b", and "/" leaves the result empty,
    // which becomes "/" again.
    while (start <= absolute.size()) {
        std::string::size_type end = absolute.find('/', start);
        if (end == std::string::npos)
            end = absolute.size();
        std::string part = absolute.substr(start, end - start);
        if (!part.empty() && part != ".")
            result += "/" + part;
        start = end + 1;
    }
    return result.empty() ? "/" : result;
}

}  // namespace

// The screen written in the name is only checked for being digits; the number in the result comes
// from `screen`. With screen 0, "unix/box:01" loses its host and gives ":1.0", while "tcp/box:0"
// and "box:0" both give "box:0.0".
std::string canonicalDisplayName(const std::string &name, int screen) {
    std::string::size_type colon = name.rfind(':');
    // "::" is DECnet, which no server here speaks; keep such names whole.
    if (colon == std::string::npos || (colon > 0 && name[colon - 1] == ':'))
        return name;
    std::string host = name.substr(0, colon);
    std::string rest = name.substr(colon + 1);
    std::string::size_type dot = rest.find('.');
    std::string number = rest.substr(0, dot);
    if (!allDigits(number) || (dot != std::string::npos && !allDigits(rest.substr(dot + 1))))
        return name;
    // A name that begins with a path, such as "/tmp/x:0", has an empty protocol here and is
    // returned whole.
    std::string::size_type slash = host.find('/');
    if (slash != std::string::npos) {
        std::string protocol = host.substr(0, slash);
        host = host.substr(slash + 1);
        if (protocol == "unix" || protocol == "local")
            host.clear();
        else if (protocol != "tcp" && protocol != "inet" && protocol != "inet6")
            return name;
    }
    if (host == "unix")
        host.clear();
    // A second slash, as in "tcp/a/b:0", fits no known form.
    if (host.find('/') != std::string::npos)
        return name;
    return host + ":" + withoutLeadingZeros(number) + "." + std::to_string(screen);
}

std::string canonicalFilePath(const std::string &path) {
    char resolved[PATH_MAX];
    // Needs every component to exist. The spelling made below can therefore differ from the one
    // found once the file is there, if links lie on the way.
    if (realpath(path.c_str(), resolved))
        return resolved;
    if (!path.empty() && path[0] == '/')
        return tidied(path);
    // Without a working directory there is nothing to make the path absolute with, so it stays
    // relative.
    char working[PATH_MAX];
    if (!getcwd(working, sizeof working))
        return path;
    return tidied(std::string(working) + "/" + path);
}

// The order of `bindable` is the order of preference. Both names are made canonical first, so
// different spellings of one file and display lead to the same places. The hash takes a null byte
// between the two, which keeps them from running into each other.
SocketPlaces socketPlacesFor(const std::string &configurationFile, const std::string &displayName,
                             int screen) {
    SocketPlaces places;
    const std::string file = canonicalFilePath(configurationFile);
    const std::string display = canonicalDisplayName(displayName, screen);
    const std::string beside = file + "-" + display;
    // A path may fill the address to its last byte, leaving none for a terminating null.
    if (beside.size() <= addressBytes)
        places.bindable.push_back({beside, false});
    // The file name and the display may hold any byte; the hash holds none
    // that a directory listing would trip over.
    const std::string hashed = hashOf(file + '\0' + display);
    const char *runtime = getenv("XDG_RUNTIME_DIR");
    // An unset, empty or relative value is passed over: a relative one would name another place
    // for each working directory.
    if (runtime && runtime[0] == '/') {
        std::string path = std::string(runtime) + "/rondure/" + hashed;
        if (path.size() <= addressBytes)
            places.bindable.push_back({path, true});
    }
    // Needs no length check: 13 characters, a user ID of at most 10 digits, a slash and 16 hash
    // digits make 40. This entry also keeps the list from being empty.
    places.bindable.push_back({"/tmp/rondure-" + std::to_string(geteuid()) + "/" + hashed, true});

    // Built from the arguments as given. When they are already canonical and the path fits, it
    // equals the first entry and is cleared, so no place is tried twice.
    places.legacy = configurationFile + "-" + displayName;
    for (const SocketPlace &place : places.bindable)
        if (place.path == places.legacy)
            places.legacy.clear();
    return places;
}

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".".
std::string directoryOf(const std::string &path) {
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Only looks and changes nothing. Any permission bit for group or others fails it: 0700 passes,
// 0750 does not.
bool isPrivateDirectory(const std::string &directory) {
    struct stat info;
    return lstat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

void makePrivateDirectory(const std::string &directory) {
    // Parents are not created, so a missing one throws. A directory that already exists goes on to
    // the checks below.
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        throwMessage(directory + ": " + strerror(errno));
    struct stat info;
    if (lstat(directory.c_str(), &info) != 0)
        throwMessage(directory + ": " + strerror(errno));
    // Ownership is settled before the mode is touched. lstat does not follow links, so even a link
    // to the user's own directory is refused.
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid())
        throwMessage(directory + ": not a directory of this user");
    if ((info.st_mode & 077) != 0 && chmod(directory.c_str(), 0700) != 0)
        throwMessage(directory + ": " + strerror(errno));
}

}  // namespace Rondure
