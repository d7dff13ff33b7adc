// Where a daemon that a test starts binds its instance socket, and whether it serves there.
#pragma once

#include <string>

namespace RondureTest {

// The socket beside `configuration` (links resolved) for the display `name`
// (":N", the screen 0 implied), as the daemon names it when the directory
// lets it.
std::string instanceSocket(const std::string &configuration, const std::string &name);

// Whether a process has bound `path` (a stale socket file refuses).
bool served(const std::string &path);

}  // namespace RondureTest
