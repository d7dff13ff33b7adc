// The marking lines: their thresholds in the main file and in menu blocks, turning strokes off, and their messages.
#include <gtest/gtest.h>

#include "config/Settings.h"

#include "ConfigurationTest.h"

using namespace Rondure;

namespace {

// Test fixture that turns the result of a load into one string, so a table row can state seven
// thresholds and two switches at once. A test hands configuration text to load(), which returns an
// empty string on success and the message otherwise; marking() then asks the loaded settings for
// one menu's options. The first test compares those strings, the second only the messages.
class MarkingDirectives : public RondureTest::ConfigurationTest {
protected:
    // A menu's marking as "click stroke angle jitter pause fixed delay",
    // with "off" or "keys off" after it.
    std::string marking(const std::string &menu) const {
        const MenuOptions &options = settings.optionsOf(menu);
        const MarkingThresholds t = options.marking();
        std::string text;
        // The order of this list is the order of the numbers in the expected strings: the five of
        // the marking line first, then marking-fixed, then marking-delay. So "marking 20 120 30 5
        // 250" with fixed 200 and delay 300 reads "20 120 30 5 250 200 300".
        for (int value : {t.click, t.stroke, t.angle, t.jitter, t.pause, t.fixed, t.delay})
            text += (text.empty() ? "" : " ") + std::to_string(value);
        // Each switch adds text only when it is off, so a row without a suffix also asserts that
        // both are on. They are independent: "marking off" in the main file and "marking keys off"
        // in the block give "off keys off".
        if (!options.strokes.value)
            text += " off";
        if (!options.keyStrokes.value)
            text += " keys off";
        return text;
    }
};

}  // namespace

TEST_F(MarkingDirectives, DefaultsInTheMainFileAndTheirOwnInMenuBlocks) {
    // Zero is a value of its own, not a sign for "unset": with marking-fixed 90 in w and 0 in
    // w/sub, the sub menu shows 0. Menu names are full names, with an empty string for the unnamed
    // menu, and rows may ask for a menu that their lines give no items.
    const struct {
        const char *lines;
        const char *menu;
        const char *marking;
    } cases[] = {
        {"menu\nicon a\nend\n", "", "15 150 20 10 100 0 0"},
        {"marking 0 0 0 0 0\nmarking-fixed 0\nmarking-delay 0\n", "", "0 0 0 0 0 0 0"},
        {"marking 20 120 30 5 250\nmarking-fixed 200\nmarking-delay 300\n", "",
         "20 120 30 5 250 200 300"},
        {"marking 007 150 20 10 100\n", "", "7 150 20 10 100 0 0"},
        {"marking off\n", "", "15 150 20 10 100 0 0 off"},
        {"marking keys off\n", "", "15 150 20 10 100 0 0 keys off"},
        // A block sets its menu's and its sub menus'; the main file's lines
        // stand for everything the block leaves alone, before it or after.
        {"menu w\nmarking-delay 300\nmenu sub\nicon a\nend\nend\nmarking 1 2 3 4 5\n", "w/sub",
         "1 2 3 4 5 0 300"},
        {"menu w\nmarking-delay 300\nend\nmenu\nicon a\nend\n", "", "15 150 20 10 100 0 0"},
        {"menu w\nmarking-fixed 90\nmenu sub\nmarking-fixed 0\nend\nend\n", "w/sub",
         "15 150 20 10 100 0 0"},
        {"marking off\nmenu w\nmarking on\nend\n", "w", "15 150 20 10 100 0 0"},
        {"marking off\nmenu w\nmarking keys off\nend\n", "w", "15 150 20 10 100 0 0 off keys off"},
        {"menu w\nmarking keys off\nmenu sub\nmarking keys on\nend\nend\n", "w",
         "15 150 20 10 100 0 0 keys off"},
        {"menu w\nmarking keys off\nmenu sub\nmarking keys on\nend\nend\n", "w/sub",
         "15 150 20 10 100 0 0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines);
        ASSERT_EQ(load(c.lines), "");
        EXPECT_EQ(marking(c.menu), c.marking);
        // A load can succeed and still note problems, so the empty message above does not prove
        // this.
        EXPECT_TRUE(settings.problems.empty());
    }
}

TEST_F(MarkingDirectives, Messages) {
    // The number of words is judged before their values: "keys" alone or "Off" with a capital is
    // no keyword, and so counts as one threshold out of five. Too many words get the same message
    // as too few. Line numbers count from the top of the file, also inside blocks.
    const struct {
        const char *lines;
        const char *message;
    } errors[] = {
        {"marking\n", "insufficient arguments to marking directive in line 1"},
        {"marking 15 150 20 10\n", "insufficient arguments to marking directive in line 1"},
        {"marking 15 150 20 10 100 5\n", "insufficient arguments to marking directive in line 1"},
        {"marking keys\n", "insufficient arguments to marking directive in line 1"},
        {"marking Off\n", "insufficient arguments to marking directive in line 1"},
        {"marking 15 150 -20 10 100\n", "invalid marking threshold in line 1"},
        {"marking 15 150 20 10 soon\n", "invalid marking threshold in line 1"},
        {"marking 15 150 20 10 1e3\n", "invalid marking threshold in line 1"},
        {"marking 15 150 20 10 1000000000\n", "invalid marking threshold in line 1"},
        {"menu\nmarking 15 x 20 10 100\nend\n", "invalid marking threshold in line 2"},
        {"marking-delay\n", "insufficient arguments to marking-delay directive in line 1"},
        {"marking-delay 300 400\n", "insufficient arguments to marking-delay directive in line 1"},
        {"marking-delay -1\n", "invalid marking-delay threshold in line 1"},
        {"marking-delay later\n", "invalid marking-delay threshold in line 1"},
        {"marking-fixed\n", "insufficient arguments to marking-fixed directive in line 1"},
        {"marking-fixed -200\n", "invalid marking-fixed threshold in line 1"},
        {"menu\nmenu sub\nmarking-fixed far\nend\nend\n", "invalid marking-fixed threshold in line 3"},
    };
    for (const auto &e : errors)
        EXPECT_EQ(load(e.lines), e.message) << e.lines;
}
