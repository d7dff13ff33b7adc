// Settings that the main file gives every menu and a menu block its own menu.
#pragma once

#include "config/Action.h"
#include "config/Marking.h"

namespace Rondure {

// How the windows of a menu are ordered: as the window manager lists them,
// or most recently active first.
enum class WindowOrder { Configured, Recent };

// Which windows a menu shows: all, those of the current desktop (and the
// sticky ones), or those whose centre lies on the pointer's monitor.
enum class WindowScope { All, Desktop, Monitor };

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
    MenuOption<WindowScope> windowScope{WindowScope::All};
    // In a "**" menu, an application with more windows than this shows as
    // one item that opens a ring of its windows; 0: never.
    MenuOption<int> group{0};
    // Strokes through the ring: "marking off" and "marking keys off" turn
    // them off, for every held input or for held keys alone; the marking
    // lines set the thresholds.
    MenuOption<bool> strokes{true};
    MenuOption<bool> keyStrokes{true};
    MenuOption<StrokeThresholds> strokeThresholds{StrokeThresholds()};
    MenuOption<int> fixedStroke{0};
    MenuOption<int> markingDelay{0};

    // A new option needs its line here.
    void inherit(const MenuOptions &outer) {
        windowOrder.inherit(outer.windowOrder);
        releaseAction.inherit(outer.releaseAction);
        windowScope.inherit(outer.windowScope);
        group.inherit(outer.group);
        strokes.inherit(outer.strokes);
        keyStrokes.inherit(outer.keyStrokes);
        strokeThresholds.inherit(outer.strokeThresholds);
        fixedStroke.inherit(outer.fixedStroke);
        markingDelay.inherit(outer.markingDelay);
    }
    MarkingThresholds marking() const {
        MarkingThresholds all;
        static_cast<StrokeThresholds &>(all) = strokeThresholds.value;
        all.fixed = fixedStroke.value;
        all.delay = markingDelay.value;
        return all;
    }
};

}  // namespace Rondure
