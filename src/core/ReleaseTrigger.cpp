// Deciding whether a key trigger's menu waits for its modifiers to be let go.
#include "core/ReleaseTrigger.h"

#include "config/Settings.h"

namespace Rondure {

unsigned int releaseModifiers(const Settings &settings, const Trigger &trigger) {
    if (settings.releaseAction == NoAction || trigger.eventMask != 0 || !trigger.modifierNamed)
        return 0;
    // Copies for ignored modifiers carry their line's number; the line's own
    // trigger holds the named bits alone.
    for (const Trigger &t : settings.keyTriggers)
        if (t.line == trigger.line && t.ignoredWords.empty())
            return t.modifierMask == AnyModifier ? 0 : t.modifierMask;
    return 0;
}

}  // namespace Rondure
