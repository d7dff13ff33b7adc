// Gathering the moment a trigger comes, and choosing among the triggers it fires.
#include "core/TriggerChoice.h"

#include "base/Strings.h"
#include "config/Settings.h"
#include "menu/Menu.h"
#include "wm/Monitors.h"
#include "wm/WindowModel.h"

#include <algorithm>
#include <set>

namespace Rondure {

// The order a, b with conditions, c, d with conditions becomes b, d, a, c. firstThatHolds relies
// on this, since it stops at the first trigger without conditions.
void conditionalFirst(std::vector<const Trigger *> &triggers) {
    std::stable_partition(triggers.begin(), triggers.end(),
                          [](const Trigger *t) { return !t->conditions.empty(); });
}

TriggerMoment momentOf(WindowModel &windows, const Monitors *monitors, const Settings &settings,
                       const IconMap &iconMap, const Hotspot &pointer) {
    TriggerMoment moment;
    moment.pointerX = pointer.rootX;
    moment.pointerY = pointer.rootY;
    // The same fields as the build that follows: the model answers both
    // from what it holds.
    const std::vector<WindowManager::WindowDetails> &clients =
        windows.clients(Menu::windowFields(settings, iconMap));
    // Either window may be None, which the loop tests first; the matching fields of the moment
    // then keep their defaults.
    const Window focused = windows.activeWindow();
    // The client under the pointer is looked up only when some condition needs it.
    const Window below = settings.conditionNeeds().pointerClient && pointer.child != None
                             ? windows.clientIn(pointer.child)
                             : None;
    // The two tests are independent because one window can be both focused and under the pointer.
    for (const WindowManager::WindowDetails &window : clients) {
        if (focused != None && window.window == focused) {
            moment.focused = true;
            moment.focusedInstance = window.instance;
            moment.focusedClass = window.windowClass;
            moment.focusedTitle = window.title;
        }
        if (below != None && window.window == below) {
            moment.pointerOnClient = true;
            moment.pointerInstance = window.instance;
            moment.pointerClass = window.windowClass;
            moment.pointerTitle = window.title;
        }
    }
    // Without monitors, the monitor fields keep their defaults.
    if (monitors) {
        const size_t index = monitors->indexAt(pointer.rootX, pointer.rootY);
        moment.monitor = long(index);
        moment.monitorName = monitors->name(index);
    }
    moment.desktop = windows.currentDesktop();
    return moment;
}

void noteAbsentMonitors(Settings &settings, const Monitors &monitors) {
    // Lines already warned about. Several triggers or conditions from one line give a single
    // warning, naming the first monitor that is absent.
    std::set<int> told;
    for (const std::vector<Trigger> *list : {&settings.keyTriggers, &settings.buttonTriggers})
        for (const Trigger &trigger : *list)
            for (const TriggerCondition &c : trigger.conditions) {
                if (c.kind != TriggerCondition::Kind::Monitor || told.count(trigger.line))
                    continue;
                // A negative number marks a condition given by name, which the loop below then
                // searches for. Otherwise the number is an index from 0: with two monitors, 0 and
                // 1 are met and 2 is not.
                bool met = c.number >= 0 && size_t(c.number) < monitors.list().size();
                for (size_t i = 0; c.number < 0 && i < monitors.list().size(); ++i)
                    met = met || monitors.name(i) == c.text;
                if (met)
                    continue;
                told.insert(trigger.line);
                settings.noteProblem(trigger.line, "no monitor " + printableWord(c.text) + " now",
                                     true);
            }
}

// Relies on the order of `triggers`: one without conditions ends the search, so any conditional
// trigger after it would not be tried. If the first has none, `gather` is not called at all.
const Trigger *firstThatHolds(const std::vector<const Trigger *> &triggers,
                              const std::function<TriggerMoment()> &gather) {
    std::optional<TriggerMoment> moment;
    for (const Trigger *trigger : triggers) {
        if (trigger->conditions.empty())
            return trigger;
        // Gathered once and kept for the remaining triggers, so all are tested against the same
        // moment.
        if (!moment)
            moment = gather();
        if (allHold(trigger->conditions, *moment))
            return trigger;
    }
    // Reached with an empty list, or when every trigger has conditions and each set fails.
    return nullptr;
}

}  // namespace Rondure
