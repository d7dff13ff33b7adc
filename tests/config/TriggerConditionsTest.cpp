// The "if" part of trigger lines: what it reads, and when its conditions hold.
#include <gtest/gtest.h>

#include "config/Settings.h"

#include "TempDir.h"
#include "ThrownMessage.h"

using namespace Rondure;
using RondureTest::TempDir;
using RondureTest::thrownMessage;
using Kind = TriggerCondition::Kind;

// Each trigger line goes through a real configuration file and Settings::read, and the one
// resulting trigger is compared by menu name and by the kinds of its conditions, in the order the
// line gives them.
TEST(TriggerConditions, LinesReadTheirConditionsAndKeepTheirTrigger) {
    // The fifth row has the word "if" twice: right after "menu" it is a menu name, and the second
    // one starts the conditions. In the third row area takes four numbers before monitor begins
    // the next condition.
    const struct {
        const char *line;
        const char *menu;
        std::vector<Kind> kinds;
    } cases[] = {
        {"trigger key Mod4 space if pointer Xcalc", "", {Kind::Pointer}},
        {"trigger menu web key F1 if focused-title *Mail* desktop 2", "web",
         {Kind::FocusedTitle, Kind::Desktop}},
        {"trigger button 3 if area 0 0 100 50 monitor HDMI-1 pointer-title x", "",
         {Kind::Area, Kind::Monitor, Kind::PointerTitle}},
        {"trigger button-hold Mod4 3 250 if focused xterm", "", {Kind::Focused}},
        {"trigger menu if key F1 if pointer root", "if", {Kind::Pointer}},
        {"trigger key F1", "", {}},
    };
    for (const auto &c : cases) {
        TempDir dir;
        Settings settings;
        // The file also defines the unnamed menu, web and if, so the menu each row expects exists
        // and the check for an empty problem list below is about the trigger line itself.
        settings.configurationFile =
            dir.write("rondurerc", std::string(c.line) + "\nmenu\nicon a\nend\nmenu web\nicon a\n"
                                                         "end\nmenu if\nicon a\nend\n");
        ASSERT_EQ(thrownMessage([&] { settings.read(); }), "") << c.line;
        // Key and button triggers are kept in separate lists. A row does not say which list it
        // lands in, so both are joined and must hold one trigger together.
        std::vector<Trigger> all = settings.keyTriggers;
        all.insert(all.end(), settings.buttonTriggers.begin(), settings.buttonTriggers.end());
        // This has to end the test on a wrong count, since all[0] is read next.
        ASSERT_EQ(all.size(), 1u) << c.line;
        EXPECT_EQ(all[0].menuName, c.menu) << c.line;
        std::vector<Kind> kinds;
        for (const TriggerCondition &condition : all[0].conditions)
            kinds.push_back(condition.kind);
        EXPECT_EQ(kinds, c.kinds) << c.line;
        // The streamed text is evaluated only when the expectation fails, so problems[0] is not
        // touched while the list is empty.
        EXPECT_TRUE(settings.problems.empty()) << c.line << ": " << settings.problems[0].message();
    }
}

TEST(TriggerConditions, WhenTheyHold) {
    TriggerMoment moment;
    moment.focused = true;
    moment.focusedInstance = "mousepad";
    moment.focusedClass = "Mousepad";
    moment.focusedTitle = "notes.txt - Mousepad";
    moment.pointerOnClient = true;
    moment.pointerInstance = "xcalc";
    moment.pointerClass = "XCalc";
    moment.pointerTitle = "Calculator";
    // The area rows below are built around this point. With left edge 0 and width 100 the columns
    // are 0 to 99, so x 100 is outside; width 101 takes it in, but height 50 ends at row 49 and y
    // 50 still fails.
    moment.pointerX = 100;
    moment.pointerY = 50;
    moment.monitor = 1;
    moment.monitorName = "HDMI-1";
    moment.desktop = 2;

    TriggerMoment overDesktop = moment;
    overDesktop.pointerOnClient = false;
    overDesktop.pointerInstance = overDesktop.pointerClass = overDesktop.pointerTitle = "";
    // The pattern * also matches an empty string, so clearing the texts alone would not make the *
    // rows false; the cleared flag has to count as well.
    TriggerMoment nothingFocused = moment;
    nothingFocused.focused = false;
    nothingFocused.focusedInstance = nothingFocused.focusedClass = nothingFocused.focusedTitle = "";
    TriggerMoment noDesktops = moment;
    // With -1 for the desktop, a condition on desktop 0 must fail rather than take the missing
    // number for the first desktop.
    noDesktops.desktop = -1;

    // The number stays -1 for text that is not a number, as in the HDMI-1 row, which can then
    // match by monitor name alone.
    auto condition = [](Kind kind, const std::string &text, long number = -1) {
        TriggerCondition c;
        c.kind = kind;
        c.text = text;
        c.number = number;
        return c;
    };
    auto area = [](int x, int y, int w, int h) {
        TriggerCondition c;
        c.kind = Kind::Area;
        c.x = x, c.y = y, c.width = w, c.height = h;
        return c;
    };
    // Monitor names keep their case while classes and titles do not: hdmi-1 fails where MOUSEPAD
    // holds. In the area row starting at 2147483600, left edge plus width exceeds the int range,
    // and the answer must still be false.
    const struct {
        TriggerCondition condition;
        const TriggerMoment *at;
        bool holds;
    } cases[] = {
        // Class or instance, wildcards, case ignored.
        {condition(Kind::Focused, "Mousepad"), &moment, true},
        {condition(Kind::Focused, "mouse*"), &moment, true},
        {condition(Kind::Focused, "MOUSEPAD"), &moment, true},
        {condition(Kind::Focused, "mouse"), &moment, false},
        {condition(Kind::Focused, "*"), &nothingFocused, false},
        {condition(Kind::FocusedTitle, "*.txt - ?ousepad"), &moment, true},
        {condition(Kind::FocusedTitle, "*"), &nothingFocused, false},
        {condition(Kind::Pointer, "xcalc"), &moment, true},
        {condition(Kind::Pointer, "Xcalc"), &moment, true},
        {condition(Kind::Pointer, "Mousepad"), &moment, false},
        {condition(Kind::Pointer, "root"), &moment, false},
        {condition(Kind::Pointer, "root"), &overDesktop, true},
        {condition(Kind::Pointer, "*"), &overDesktop, false},
        {condition(Kind::PointerTitle, "calc*"), &moment, true},
        {condition(Kind::PointerTitle, "*"), &overDesktop, false},
        {condition(Kind::Monitor, "1", 1), &moment, true},
        {condition(Kind::Monitor, "0", 0), &moment, false},
        {condition(Kind::Monitor, "HDMI-1"), &moment, true},
        {condition(Kind::Monitor, "hdmi-1"), &moment, false},
        {condition(Kind::Desktop, "2", 2), &moment, true},
        {condition(Kind::Desktop, "0", 0), &noDesktops, false},
        // The rectangle holds its top left corner, not its far edges.
        {area(100, 50, 1, 1), &moment, true},
        {area(0, 0, 100, 100), &moment, false},
        {area(0, 0, 101, 50), &moment, false},
        {area(2147483600, 0, 2147483647, 10), &moment, false},
        {area(0, 0, 0, 0), &moment, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(conditionHolds(c.condition, *c.at), c.holds)
            << int(c.condition.kind) << " " << c.condition.text;
    // All of a line must hold.
    EXPECT_TRUE(allHold({}, moment));
    // The pointer at 100, 50 lies inside 200 by 200 and outside 10 by 10, so the same matching
    // class passes once and is overruled once.
    EXPECT_TRUE(allHold({condition(Kind::Focused, "mousepad"), area(0, 0, 200, 200)}, moment));
    EXPECT_FALSE(allHold({condition(Kind::Focused, "mousepad"), area(0, 0, 10, 10)}, moment));
}
