// Directives for the window order and scope, folded applications, acting on the release of a trigger's modifiers, and hold-to-open buttons.
#include "config/Directives.h"

#include <X11/Xlib.h>

namespace Rondure {

namespace {

// How long a button-hold trigger waits unless its line says otherwise.
const int defaultHoldTime = 300;
// Serves twice: as the upper limit of a written hold time, and as the limit when a two-word
// trigger is tested for starting with a number.
const long longestHoldTime = 60000;

}  // namespace

void orderDirective(MenuOptions &options, Settings &settings,
                    const Settings::Arguments &arguments, Settings::LoadState &state) {
    need(count(arguments) >= 1, "insufficient arguments to order directive", settings, state);
    // Only the first word after the keyword is read; further words are ignored. The result goes to
    // `options` alone, while `settings` serves for the error.
    const std::string &word = arguments[1];
    if (word == "recent")
        options.windowOrder.set(WindowOrder::Recent);
    else if (word == "configured")
        options.windowOrder.set(WindowOrder::Configured);
    else
        settings.throwError("unknown argument to order directive", state.line);
}

void releaseActivatesDirective(MenuOptions &options, Settings &settings,
                               const Settings::Arguments &arguments, Settings::LoadState &state) {
    need(count(arguments) == 1, "insufficient arguments to release-activates directive", settings,
         state);
    // An unknown name comes back as NoAction, so the check must stand before the set; otherwise
    // the unknown-name marker would be stored as a chosen action.
    const Action action = settings.actionFromName(arguments[1]);
    need(action != NoAction, "invalid release-activates action", settings, state);
    options.releaseAction.set(action);
}

void windowsDirective(MenuOptions &options, Settings &settings,
                      const Settings::Arguments &arguments, Settings::LoadState &state) {
    need(count(arguments) >= 1, "insufficient arguments to windows directive", settings, state);
    const std::string &word = arguments[1];
    if (word == "all")
        options.windowScope.set(WindowScope::All);
    else if (word == "desktop")
        options.windowScope.set(WindowScope::Desktop);
    else if (word == "monitor")
        options.windowScope.set(WindowScope::Monitor);
    else
        settings.throwError("unknown argument to windows directive", state.line);
}

void groupDirective(MenuOptions &options, Settings &settings, const Settings::Arguments &arguments,
                    Settings::LoadState &state) {
    need(count(arguments) >= 1, "insufficient arguments to group directive", settings, state);
    // Uses the strict reader, not readInteger, so "3x" and "-1" stop the load instead of being
    // read as 3 and -1. Accepted values run from 0 to 1000000 and fit an int.
    long size = 0;
    need(decimal(arguments[1], 1000000, size), "unknown argument to group directive", settings,
         state);
    options.group.set(int(size));
}

bool holdTriggerDirective(Settings &settings, const Settings::Arguments &arguments,
                          Settings::LoadState &state) {
    // The type word stands first, or third after "menu NAME": "trigger button-hold 2" gives index
    // 1 and "trigger menu Apps button-hold 2" gives index 3. The size tests keep both reads inside
    // the vector.
    const size_t type = arguments.size() > 3 && arguments[1] == "menu" ? 3 : 1;
    if (arguments.size() <= type || arguments[type] != "button-hold")
        return false;
    // BUTTON, MODIFIERS BUTTON, BUTTON MS or MODIFIERS BUTTON MS: a button
    // is a number, a modifier never is.
    const Settings::Arguments rest(arguments.begin() + long(type) + 1, arguments.end());
    long number = 0;
    // Three words must start with a modifier. With two, the first word decides: "8 500" is button
    // 8 held for 500, while "Control 8" is a modifier and a button.
    const bool modifierFirst =
        rest.size() == 3 || (rest.size() == 2 && !decimal(rest[0], longestHoldTime, number));
    if (rest.empty() || rest.size() > 3)
        settings.throwError("insufficient arguments to trigger directive", state.line);

    Trigger trigger;
    trigger.line = state.line;
    // Rebuilds the line without its keyword, with one blank between words, such as "menu Apps
    // button-hold Control 8".
    for (size_t i = 1; i < arguments.size(); ++i)
        trigger.written += (i > 1 ? " " : "") + arguments[i];
    if (type == 3)
        trigger.menuName = arguments[2];
    size_t next = 0;
    if (modifierFirst) {
        // Only the name is recorded, with a mask of 0; this function does not look the modifier
        // up.
        trigger.modifierNamed = true;
        trigger.modifierName = rest[next++];
        trigger.modifierMask = 0;
    }
    long button = 0;
    // decimal accepts 0, so that is refused separately. The increment leaves `next` at the hold
    // time, if there is one. A button word is sure to exist here, because a modifier is assumed
    // only when at least two words follow the type.
    if (!decimal(rest[next++], 255, button) || button == 0)
        settings.throwError("invalid button number", state.line);
    trigger.code = static_cast<unsigned long>(button);
    long hold = defaultHoldTime;
    // Without a further word the default of 300 stays. A written 0 is accepted.
    if (next < rest.size() && !decimal(rest[next], longestHoldTime, hold))
        settings.throwError("invalid hold time", state.line);
    trigger.holdTime = int(hold);
    // Release and pointer motion are selected along with the press, so that what happens while the
    // button is held is reported too.
    trigger.eventMask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    settings.buttonTriggers.push_back(trigger);
    return true;
}

}  // namespace Rondure
