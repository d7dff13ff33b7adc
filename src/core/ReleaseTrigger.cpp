// Deciding whether a key trigger's menu waits for its modifiers to be let go, or strokes while they are held.
#include "core/ReleaseTrigger.h"

#include "config/Settings.h"

namespace Rondure {

unsigned int releaseModifiers(const Settings &settings, const Trigger &trigger) {
    if (settings.optionsOf(trigger.menuName).releaseAction.value == NoAction ||
        trigger.eventMask != 0 || trigger.namedMask == AnyModifier)
        return 0;
    return trigger.namedMask;
}

unsigned int heldModifiers(const Settings &settings, const Trigger &trigger) {
    if (const unsigned int bits = releaseModifiers(settings, trigger))
        return bits;
    const MenuOptions &options = settings.optionsOf(trigger.menuName);
    if (!options.strokes.value || !options.keyStrokes.value || trigger.eventMask != 0 ||
        trigger.namedMask == AnyModifier)
        return 0;
    return trigger.namedMask;
}

}  // namespace Rondure
