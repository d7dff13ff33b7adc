// What must hold, besides its key or button, for a trigger to open its menu.
#pragma once

#include <string>
#include <vector>

namespace Rondure {

// One word of a trigger line's "if" part with its values.
struct TriggerCondition {
    enum class Kind {
        Focused,       // the focused window's class or instance matches
        FocusedTitle,  // its title matches
        Pointer,       // the client under the pointer: class or instance; "root": none
        PointerTitle,  // its title matches
        Monitor,       // the pointer's monitor, by index or RandR name
        Desktop,       // the current desktop, from 0
        Area,          // the pointer lies in a rectangle of the screen
    };
    Kind kind = Kind::Focused;
    // A pattern ("*" any text, "?" one character, case ignored), or the
    // monitor's name.
    std::string text;
    // The monitor's index, -1 when it is named; the desktop.
    long number = -1;
    int x = 0, y = 0, width = 0, height = 0;
};

// What the conditions are tested against, gathered when the trigger comes.
struct TriggerMoment {
    // Class hint and title of the focused window; none focused: all false.
    bool focused = false;
    std::string focusedInstance, focusedClass, focusedTitle;
    // The client window under the pointer; none (the desktop): false.
    bool pointerOnClient = false;
    std::string pointerInstance, pointerClass, pointerTitle;
    int pointerX = 0, pointerY = 0;
    // The pointer's monitor: its index, and its RandR name ("" without one).
    long monitor = 0;
    std::string monitorName;
    // The current desktop; -1 when the window manager does not tell.
    long desktop = -1;
};

// What a trigger's conditions need of the moment, to gather no more.
struct ConditionNeeds {
    bool titles = false;   // a title condition
    bool pointerClient = false;  // pointer or pointer-title
};

bool conditionHolds(const TriggerCondition &condition, const TriggerMoment &moment);
// Every one holds (none: true).
bool allHold(const std::vector<TriggerCondition> &conditions, const TriggerMoment &moment);
void addNeeds(const std::vector<TriggerCondition> &conditions, ConditionNeeds &needs);

}  // namespace Rondure
