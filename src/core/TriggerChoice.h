// Which of the triggers that an event fires opens its menu: their conditions
// tested against the focused window, the pointer and the desktop.
#pragma once

#include "config/TriggerCondition.h"
#include "window/Hotspot.h"

#include <functional>
#include <optional>
#include <vector>

namespace Rondure {

class IconMap;
class Monitors;
class Settings;
class WindowModel;
struct Trigger;

// Conditional triggers to the front, each part in the order it had: they
// are tried first, those without conditions are the fallback.
void conditionalFirst(std::vector<const Trigger *> &triggers);

// What the conditions of `settings` are tested against, from the window
// model (which must have been asked for Menu::windowFields: then nothing
// is asked of the server), the monitors and one reading of the pointer.
TriggerMoment momentOf(WindowModel &windows, const Monitors *monitors, const Settings &settings,
                       const IconMap &iconMap, const Hotspot &pointer);

// A warning for each "monitor" condition that no monitor meets now (a name
// none has, an index past the last): it may be plugged in later.
void noteAbsentMonitors(Settings &settings, const Monitors &monitors);

// The first of `triggers` whose conditions all hold; null when none does.
// The moment is gathered by `gather` only when some trigger has conditions.
const Trigger *firstThatHolds(const std::vector<const Trigger *> &triggers,
                              const std::function<TriggerMoment()> &gather);

}  // namespace Rondure
