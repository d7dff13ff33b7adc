// Deciding whether a key trigger's menu waits for its modifiers to be let go.
#include "core/ReleaseTrigger.h"

#include "config/Settings.h"

namespace Rondure {

unsigned int releaseModifiers(const Settings &settings, const Trigger &trigger) {
    if (settings.optionsOf(trigger.menuName).releaseAction.value == NoAction ||
        trigger.eventMask != 0 || trigger.namedMask == AnyModifier)
        return 0;
    return trigger.namedMask;
}

}  // namespace Rondure
