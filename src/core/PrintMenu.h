// rondure -p: one menu built against the windows open now and printed, with where each icon came from.
#pragma once

#include <ostream>
#include <string>

namespace Rondure {

class Settings;

// Reads the configuration as a start does (keyboard, preloading), builds the
// menu `menuName` ("" the default menu) against the windows open now, and
// writes one line per item in ring order, four fields separated by tabs:
// the title the plate shows, where the icon came from (the file, "theme
// NAME: FILE", "desktop entry ID: FILE", "window icon 0xID", "missing" or
// "filler"), the command, and the item's windows as 0x ids separated by
// blanks. Control characters in titles and commands become blanks. Touches
// no instance socket, so a running daemon goes on undisturbed. Throws the
// start's messages, and "unknown menu \"NAME\"".
void printMenu(Settings &settings, const std::string &menuName, std::ostream &out);

}  // namespace Rondure
