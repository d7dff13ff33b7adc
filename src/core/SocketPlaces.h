// Where the instance socket of one configuration file on one display lives:
// one rule that every start computes alike, so that they find each other.
#pragma once

#include <string>
#include <vector>

namespace Rondure {

// "host:display.screen", the screen spelled out. No host, "unix" and a
// "unix/" prefix all name the local server, and come out as no host; a
// display number is written without leading zeros. A name that does not
// parse is kept as it is.
std::string canonicalDisplayName(const std::string &name, int screen);

// The path made absolute with every link resolved; where it does not
// resolve (a missing file, a pipe under /dev/fd), made absolute only.
std::string canonicalFilePath(const std::string &path);

struct SocketPlace {
    std::string path;
    // In a directory of the user's own, which must be private to count.
    bool privateDirectory = false;
};

// Where a daemon binds, in order, and where a start looks for one: beside
// the file (canonical path, "-", canonical display) when that fits the
// address; then, under a name hashed from both, in $XDG_RUNTIME_DIR/rondure
// and in /tmp/rondure-UID. Last, for a start only, the name that daemons
// of the spelling before used: the file as given, "-", the display as
// spelled.
struct SocketPlaces {
    std::vector<SocketPlace> bindable;
    std::string legacy;  // "" when it equals one of them
};

SocketPlaces socketPlacesFor(const std::string &configurationFile, const std::string &displayName,
                             int screen);

// The directory part of a socket path.
std::string directoryOf(const std::string &path);
// Whether `directory` is a directory (not a link) of this user that no one
// else may enter.
bool isPrivateDirectory(const std::string &directory);
// Makes `directory` (mode 0700) or takes the one there when it is the
// user's own, taking others' access away; throws why it cannot serve.
void makePrivateDirectory(const std::string &directory);

}  // namespace Rondure
