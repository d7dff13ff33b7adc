// A key or mouse button that opens a menu from anywhere on the screen.
#pragma once

#include <X11/X.h>

#include <string>

namespace Rondure {

struct Trigger {
    // The modifier bits that must be held: AnyModifier when the line names
    // none, 0 when the named modifier is not on this keyboard. Named modifiers
    // are resolved right after reading (Settings::resolveModifiers).
    unsigned int modifierMask = AnyModifier;
    // The modifier word as written, when the line names one.
    bool modifierNamed = false;
    std::string modifierName;
    // KeySym of a key trigger (NoSymbol for an unknown name), or the button.
    unsigned long code = 0;
    // The menu to open; empty for the default menu.
    std::string menuName;
    // ButtonPressMask or ButtonReleaseMask for buttons; 0 for keys.
    long eventMask = 0;
};

}  // namespace Rondure
