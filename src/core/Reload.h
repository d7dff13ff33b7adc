// Reading the configuration as a start does, for a live reload and for rondure -c.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <string>

namespace Rondure {

class IconSources;
class MenuStore;
class Settings;

// One configuration read whole, its icons scaled as its preload mode says.
struct LoadedConfiguration {
    std::unique_ptr<Settings> settings;
    std::unique_ptr<MenuStore> menus;  // made from settings
};

// Reads `file`, gives the triggers the masks of this keyboard, makes the
// menus (their icons found through `sources`, which the daemon keeps across
// reloads) and preloads their icons, and opens the title font with Xft.
// Throws the first failure's message, as a start would ("... in line N"
// for a faulty line); nothing of it is left then.
LoadedConfiguration loadConfiguration(Display *display, const std::string &file,
                                      std::shared_ptr<IconSources> sources);

// The word that asks a running daemon to reload, with its end of line.
extern const char *const reloadRequest;

}  // namespace Rondure
