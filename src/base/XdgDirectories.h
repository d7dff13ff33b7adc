// The XDG base directories, as the environment says now.
#pragma once

#include <string>
#include <vector>

namespace Rondure {

// Unset, empty or relative values take the defaults: XDG_DATA_HOME
// (~/.local/share), XDG_DATA_DIRS (/usr/local/share:/usr/share, each entry
// once, without trailing slashes), XDG_CONFIG_HOME (~/.config) and
// XDG_CACHE_HOME (~/.cache, or "" when no home directory is known).
std::string xdgDataHome();
std::vector<std::string> xdgDataDirectories();
std::string xdgConfigHome();
std::string xdgCacheHome();

}  // namespace Rondure
