// A key or mouse button that opens a menu from anywhere on the screen.
#pragma once

#include "config/TriggerCondition.h"

#include <X11/X.h>

#include <string>
#include <vector>

namespace Rondure {

// Modifiers that ignore-mask adds to a trigger: their bits, and their words
// as written joined by "+" ("" for none).
struct ModifierCombination {
    unsigned int mask = 0;
    std::string words;
};

struct Trigger {
    // The modifier bits that must be held: AnyModifier when the line names
    // none, 0 when the named modifier is not on this keyboard. Named modifiers
    // are resolved right after reading (Settings::resolveModifiers).
    unsigned int modifierMask = AnyModifier;
    // The modifier words as written ("Mod1", "Mod1+Shift"), when the line
    // names any.
    bool modifierNamed = false;
    std::string modifierName;
    // The bits of the named modifiers alone, without those of ignored
    // modifiers that a copy adds; AnyModifier when the line names none.
    unsigned int namedMask = AnyModifier;
    // KeySym of a key trigger (NoSymbol for an unknown name), or the button.
    unsigned long code = 0;
    // The menu to open; empty for the default menu.
    std::string menuName;
    // ButtonPressMask or ButtonReleaseMask for buttons; 0 for keys. A
    // button-hold trigger has the mask of its grab: press, release, motion.
    long eventMask = 0;
    // How long a button-hold trigger's button must be held, in
    // milliseconds; -1 for every other trigger.
    int holdTime = -1;
    // The "if" part of its line: all must hold when the trigger comes.
    // Triggers of one key or button and modifiers share one grab; their
    // conditional ones are tried in file order, and one without conditions
    // is the fallback.
    std::vector<TriggerCondition> conditions;

    // What messages name it by: the words after "trigger" as written, and
    // the number of their line.
    std::string written;
    int line = 0;
    // For a copy made for ignored modifiers, the ignore-mask words it adds;
    // "" for the line's own trigger.
    std::string ignoredWords;
    // For a trigger without a modifier: no modifier first, then every
    // combination that ignore-mask adds, one entry per distinct mask. The
    // server refuses an any-modifier grab when any single combination is
    // held elsewhere; these are then grabbed one by one instead.
    std::vector<ModifierCombination> combinations;

    // Whether an event's modifier state fires it: any state when the line
    // names no modifier, else one that holds every modifier it names. A mask
    // of 0 (a modifier this keyboard lacks) never fires.
    bool firesWith(unsigned int state) const {
        return modifierMask == AnyModifier ||
               (modifierMask != 0 && (state & modifierMask) == modifierMask);
    }
    // Its modifiers and no others are held, as its own passive grab asks:
    // Alt+Shift+Tab is the chord of Mod1+Shift Tab, though it holds Mod1 too.
    bool heldExactly(unsigned int state) const {
        return modifierMask != AnyModifier && modifierMask != 0 && (state & 0xff) == modifierMask;
    }
};

}  // namespace Rondure
