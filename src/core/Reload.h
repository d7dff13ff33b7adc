// Reading the configuration as a start does, for a live reload and for rondure -c.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <ostream>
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

// Reads `file` (Settings::load), checks its icon theme and desktop entries
// against `sources`, makes the menus (their icons found through
// `sources`, which the daemon keeps across reloads) and preloads their
// icons, and opens the title font with Xft. Throws the first failure's
// message, as a start would ("... in line N" for a faulty line); nothing of
// it is left then. Without a display, only what needs no server: the file
// is read without its modifier words resolved, and no font is opened.
LoadedConfiguration loadConfiguration(Display *display, const std::string &file,
                                      std::shared_ptr<IconSources> sources);

// The daemon's word on the problems of a reading (Settings::problems), once
// per reading: each message after "warning: ", on a line of its own.
void warnOfProblems(const Settings &settings, std::ostream &out);
// What a reload that failed tells: its message, then on a line of its own
// the file and that the configuration read before stays in force.
std::string reloadFailure(const std::string &message, const std::string &file);

// The word that asks a running daemon to reload, with its end of line.
extern const char *const reloadRequest;

}  // namespace Rondure
