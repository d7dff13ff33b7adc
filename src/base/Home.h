// The user's home directory, and paths of the configuration written with "~".
#pragma once

#include <string>

namespace Rondure {

// HOME, else the password-database home of the real user, else "".
// The first non-empty answer is kept for the life of the process.
std::string homeDirectory();

// A leading "~" becomes the home directory; nothing else is expanded.
std::string expandHome(const std::string &path);

}  // namespace Rondure
