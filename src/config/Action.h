// What a key or button does while a menu is open, and its bindings.
#pragma once

#include <X11/X.h>

namespace Rondure {

// NoAction marks an unknown name; no keyword maps to it.
enum Action {
    NoAction = 0,
    Launch,
    ShowNext,
    ShowPrevious,
    Hide,
    Close,
    SpinUp,
    SpinDown,
    SpinNext,
    SpinPrevious,
    Disappear,
    // Switches the shown ring between its window scope and all windows.
    ToggleScope,
    // Typed characters narrow the ring to the items whose titles hold them.
    Filter,
};

struct ButtonAction {
    unsigned int button = 0;  // never 0 once configured
    Action action = NoAction;
};

struct KeyAction {
    KeySym keySym = NoSymbol;
    Action action = NoAction;
    int eventType = KeyPress;  // KeyPress for "key", KeyRelease for "key-up"
};

}  // namespace Rondure
