// One menu as the configuration writes it: its launcher and sub-menu lines
// in order, and whether open windows join it.
#pragma once

#include "config/MenuOptions.h"

#include <string>
#include <vector>

namespace Rondure {

// An "icon" line, or the entry of a sub menu (command ":" + its full name).
struct MenuEntry {
    std::string title;    // also the name its icon is looked up by
    std::string command;  // ":" + full menu name switches to that menu
    int line = 0;         // of the file
};

class MenuDefinition {
public:
    virtual ~MenuDefinition() = default;

    std::vector<MenuEntry> entries;
    // Windows whose icon matches no entry get items of their own.
    bool includeWindows = false;
    // Every window gets an item of its own (implies includeWindows).
    bool oneItemPerWindow = false;
    // What the block's own lines set, and the rest from around it (see
    // MenuOptions).
    MenuOptions options;
};

}  // namespace Rondure
