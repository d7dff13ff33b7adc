// rondure -p: one menu built against the windows open now and printed, with where each icon came from.
#pragma once

#include <ostream>
#include <string>

typedef struct _XDisplay Display;

namespace Rondure {

class MenuItems;
class Settings;

// One line per item in ring order, as printMenu writes them; the titles of
// items made for windows are read from `display`.
void printItems(Display *display, const MenuItems &items, std::ostream &out);

// Reads the configuration as a start does (keyboard, preloading), builds the
// menu `menuName` ("" the default menu) against the windows open now, and
// writes one line per item in ring order, four fields separated by tabs:
// the title the plate shows, where the icon came from (the file, "theme
// NAME: FILE", "desktop entry ID: FILE", "window icon 0xID", "missing" or
// "filler"), the command, and the item's windows as 0x ids separated by
// blanks. Control characters in titles and commands become blanks. Touches
// no instance socket, so a running daemon goes on undisturbed (rondure -p
// asks a running daemon first, which prints from its own reading). Throws the
// start's messages, and "unknown menu \"NAME\"".
void printMenu(Settings &settings, const std::string &menuName, std::ostream &out);

}  // namespace Rondure
