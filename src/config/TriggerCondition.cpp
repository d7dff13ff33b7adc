// Testing a trigger's conditions against the moment it came.
#include "config/TriggerCondition.h"

#include "icons/IconMap.h"

namespace Rondure {

namespace {

bool matches(const std::string &subject, const std::string &pattern) {
    return wildcardMatch(subject.c_str(), pattern.c_str(), false);
}

}  // namespace

bool conditionHolds(const TriggerCondition &c, const TriggerMoment &m) {
    using Kind = TriggerCondition::Kind;
    switch (c.kind) {
    case Kind::Focused:
        // Without the focused test, a pattern of "*" would match the empty strings of a moment
        // that has no focused window.
        return m.focused && (matches(m.focusedClass, c.text) || matches(m.focusedInstance, c.text));
    case Kind::FocusedTitle:
        return m.focused && matches(m.focusedTitle, c.text);
    case Kind::Pointer:
        // Compared exactly, case included: "Root" is an ordinary pattern.
        if (c.text == "root")
            return !m.pointerOnClient;
        return m.pointerOnClient &&
               (matches(m.pointerClass, c.text) || matches(m.pointerInstance, c.text));
    case Kind::PointerTitle:
        return m.pointerOnClient && matches(m.pointerTitle, c.text);
    case Kind::Monitor:
        // An index from 0 up decides alone; a name must match exactly, without wildcards.
        return c.number >= 0 ? m.monitor == c.number : m.monitorName == c.text;
    case Kind::Desktop:
        // An unknown desktop is -1, which would equal a condition's default number without the
        // first test.
        return m.desktop >= 0 && m.desktop == c.number;
    // The right and bottom edges are outside: x 100 with width 50 holds for 100 to 149.
    case Kind::Area:
        // Exact for any values the line can hold.
        return m.pointerX >= c.x && m.pointerY >= c.y &&
               (long long)m.pointerX < (long long)c.x + c.width &&
               (long long)m.pointerY < (long long)c.y + c.height;
    }
    return false;
}

bool allHold(const std::vector<TriggerCondition> &conditions, const TriggerMoment &moment) {
    // Stops at the first condition that fails.
    for (const TriggerCondition &c : conditions)
        if (!conditionHolds(c, moment))
            return false;
    return true;
}

void addNeeds(const std::vector<TriggerCondition> &conditions, ConditionNeeds &needs) {
    using Kind = TriggerCondition::Kind;
    for (const TriggerCondition &c : conditions) {
        // Flags are only ever raised, so calls for several triggers add up in one object;
        // PointerTitle raises both.
        needs.titles = needs.titles || c.kind == Kind::FocusedTitle || c.kind == Kind::PointerTitle;
        needs.pointerClient =
            needs.pointerClient || c.kind == Kind::Pointer || c.kind == Kind::PointerTitle;
    }
}

}  // namespace Rondure
