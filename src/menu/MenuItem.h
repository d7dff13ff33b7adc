// One icon of a menu: a configured launcher or sub-menu entry, or an item
// made for open windows (or a filler) while a menu is built.
#pragma once

#include "menu/WindowStack.h"

#include <string>
#include <vector>

namespace Rondure {

class Icon;

class MenuItem : public WindowStack {
public:
    // An item for windows or a filler: not sticky, no title or command.
    explicit MenuItem(Icon *itemIcon) : icon(itemIcon) {}
    // A configured entry; its icon is looked up by title when first built.
    MenuItem(const std::string &itemTitle, const std::string &itemCommand, bool isSticky)
        : title(itemTitle), command(itemCommand), sticky(isSticky) {}
    virtual ~MenuItem() {}

    std::string title;
    // ":" + full menu name switches to that menu instead of running a shell.
    std::string command;
    // A launcher made from a desktop entry ("ID.desktop" in the
    // configuration): its icon is looked up by that id, its title is the
    // entry's Name, and without a command of its own it runs the entry's.
    std::string desktopEntry;
    bool commandFromEntry = false;
    Icon *icon = nullptr;  // owned by the IconMap
    // Sticky items stay without windows; the others go with their last window.
    bool sticky = false;
    // With "order recent": its windows in the order the last build gave
    // them, which a walk with ShowNext keeps (orderByRecency).
    std::vector<unsigned long> cycle;
    // An item that folds the windows of the application so named (see
    // MenuItems::groupKey); its command opens their ring.
    std::string group;
    // Padding up to minimum-number: nothing to act on, so no digit.
    bool filler = false;
};

}  // namespace Rondure
