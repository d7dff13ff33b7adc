// Settings that the main file gives every menu and a menu block its own menu.
#pragma once

#include "config/Action.h"

namespace Rondure {

// How the windows of a menu are ordered: as the window manager lists them,
// or most recently active first.
enum class WindowOrder { Configured, Recent };

// One such setting: its value, and whether the lines of its own scope set it.
template <typename T>
struct MenuOption {
    T value;
    bool written = false;

    void set(T v) {
        value = v;
        written = true;
    }
    // Unless its own lines set it, the value of the enclosing scope.
    void inherit(const MenuOption &outer) {
        if (!written)
            value = outer.value;
    }
};

// The main file's set holds the defaults of every menu. A block's set holds
// what its lines write, and once the file is read, for the rest, what its
// enclosing block has (for a sub menu), else the main file's.
struct MenuOptions {
    MenuOption<WindowOrder> windowOrder{WindowOrder::Configured};
    // Performed on the selected item when the modifiers of the key trigger
    // that opened the menu are let go; NoAction leaves releases alone.
    MenuOption<Action> releaseAction{NoAction};

    // A new option needs its line here.
    void inherit(const MenuOptions &outer) {
        windowOrder.inherit(outer.windowOrder);
        releaseAction.inherit(outer.releaseAction);
    }
};

}  // namespace Rondure
