// The display directives read from whole files: values, count messages and
// the checks on words and colours.
#include <gtest/gtest.h>

#include "config/Look.h"
#include "config/Settings.h"

#include "ConfigurationTest.h"

#include <functional>

using namespace Rondure;

namespace {

// Runs short configuration texts through the base fixture's load(), which hands back the message
// of a failed read or an empty string, and then looks at the settings that the read filled in. The
// rows of a table share one settings object, so every row relies on load() putting back the
// defaults before it reads; one test checks exactly that. The last test goes a step further and
// hands the settings to Look, which turns lengths as written into lengths for a given scale
// factor.
class DisplayDirectives : public RondureTest::ConfigurationTest {};

}  // namespace

// Most numbers are read from the front of a word, with no message for what follows: 48px gives 48,
// abc gives 0 and 2,5 gives 2. One too large for an int stops at 2147483647. An alpha is the
// remainder after dividing by 256, so 300 gives 44 and 256 gives 0, while -10 keeps its sign.
TEST_F(DisplayDirectives, Values) {
    using S = Settings;
    // Each `line` is a whole file; where it holds two directives, the later one wins, also between
    // the spellings center and centre. A predicate is used because a directive may set several
    // fields or must leave one alone: width 300 keeps the height at 256. A start-radius outside
    // 0.1 to 1.0, or nan, becomes 1.0 and not the default.
    const struct {
        const char *line;
        std::function<bool(const S &)> holds;
    } cases[] = {
        {"size 48px", [](const S &s) { return s.width == 48 && s.height == 48; }},
        {"size abc", [](const S &s) { return s.width == 0 && s.height == 0; }},
        {"size 99999999999", [](const S &s) { return s.width == 2147483647; }},
        {"width 300 extra", [](const S &s) { return s.width == 300 && s.height == 256; }},
        {"height -5", [](const S &s) { return s.width == 256 && s.height == -5; }},
        {"focused 300", [](const S &s) { return s.focusedAlpha == 44; }},
        {"focused 256", [](const S &s) { return s.focusedAlpha == 0; }},
        {"unfocused -10", [](const S &s) { return s.unfocusedAlpha == -10; }},
        {"unfocused -1", [](const S &s) { return s.unfocusedAlpha == -1; }},
        {"start-radius 0.05", [](const S &s) { return s.startRadius == 1.0; }},
        {"start-radius 1.5", [](const S &s) { return s.startRadius == 1.0; }},
        {"start-radius 0.1", [](const S &s) { return s.startRadius == 0.1; }},
        {"start-radius 1.0", [](const S &s) { return s.startRadius == 1.0; }},
        {"start-radius 0.5", [](const S &s) { return s.startRadius == 0.5; }},
        {"start-radius nan", [](const S &s) { return s.startRadius == 1.0; }},
        {"centre Ignore", [](const S &s) { return s.centreAction == S::CentreAction::Ignore; }},
        {"center NearestIcon",
         [](const S &s) { return s.centreAction == S::CentreAction::NearestIcon; }},
        {"center Ignore\ncentre Disappear",
         [](const S &s) { return s.centreAction == S::CentreAction::Disappear; }},
        {"fitts 1", [](const S &s) { return s.fitts; }},
        {"fitts -3", [](const S &s) { return s.fitts; }},
        {"fitts 1\nfitts 0", [](const S &s) { return !s.fitts; }},
        {"fitts yes", [](const S &s) { return !s.fitts; }},
        {"zoom 1.5", [](const S &s) { return s.zoom == 1.5; }},
        {"zoom 2,5", [](const S &s) { return s.zoom == 2.0; }},
        {"zoom inf", [](const S &s) { return s.zoom == 0.0; }},
        {"spin-step -0.25", [](const S &s) { return s.spinStep == -0.25; }},
        {"spin-step nan", [](const S &s) { return s.spinStep == 0.0; }},
        {"title 1", [](const S &s) { return s.showTitle; }},
        {"compositing 1", [](const S &s) { return s.compositing; }},
        {"compositing 0", [](const S &s) { return !s.compositing; }},
        {"skip-taskbar 1", [](const S &s) { return s.skipTaskbar; }},
        {"skip-taskbar 1\nskip-taskbar 0", [](const S &s) { return !s.skipTaskbar; }},
        {"skip-taskbar on", [](const S &s) { return !s.skipTaskbar; }},
        {"cartouche -7",
         [](const S &s) {
             // The radius loses its sign and is brought down to an even number: -7 gives 7, then
             // 6. Alpha and colour are not written, so they keep their defaults.
             return s.cartoucheRadius == 6 && s.cartoucheAlpha == 196 &&
                    s.cartoucheColor == 0xff000000;
         }},
        {"cartouche 5 128",
         [](const S &s) {
             // 5 comes down to the even 4, and the second word replaces the alpha alone.
             return s.cartoucheRadius == 4 && s.cartoucheAlpha == 128 &&
                    s.cartoucheColor == 0xff000000;
         }},
        {"cartouche 4 196 ff0000", [](const S &s) { return s.cartoucheColor == 0xffff0000; }},
        {"cartouche 4 300 80102030",
         [](const S &s) { return s.cartoucheAlpha == 44 && s.cartoucheColor == 0x80102030; }},
        {"cartouche -99999999999",
         [](const S &s) { return s.cartoucheRadius == 2147483646; }},
        {"font Serif 12.5",
         [](const S &s) {
             // Without a third word the colour stays opaque white.
             return s.font.family == "Serif" && s.font.size == 12.5 &&
                    s.font.color.getArgb() == 0xffffffff;
         }},
        {"scale per-monitor", [](const S &s) { return s.scaleMode == S::ScaleMode::PerMonitor; }},
        {"scale 2\nscale auto", [](const S &s) { return s.scaleMode == S::ScaleMode::Auto; }},
        {"scale 2", [](const S &s) { return s.scaleMode == S::ScaleMode::Fixed && s.scaleFactor == 2.0; }},
        // Rounded to the nearest quarter, the ends of the range included.
        {"scale 1.3", [](const S &s) { return s.scaleFactor == 1.25; }},
        {"scale 1.375", [](const S &s) { return s.scaleFactor == 1.5; }},
        {"scale 0.5", [](const S &s) { return s.scaleFactor == 0.5; }},
        {"scale 4.0", [](const S &s) { return s.scaleFactor == 4.0; }},
        {"font \"DejaVu Sans\" 9 80ff0000",
         [](const S &s) {
             // The quotes keep a family name with a blank in it together as one word. Eight colour
             // digits carry the alpha in front, here 80; six digits, as in the cartouche's ff0000,
             // get ff for it.
             return s.font.family == "DejaVu Sans" && s.font.size == 9.0 &&
                    s.font.color.getArgb() == 0x80ff0000;
         }},
    };
    for (const auto &c : cases) {
        // A failed read ends the test here, because the predicate would otherwise judge settings
        // that were only partly filled.
        ASSERT_EQ(load(c.line), "") << c.line;
        EXPECT_TRUE(c.holds(settings)) << c.line;
    }
}

// Every value in the first text differs from its default, so a field that the second load failed
// to reset would show up below.
TEST_F(DisplayDirectives, EveryLoadStartsFromTheDefaults) {
    ASSERT_EQ(load("size 64\nfocused 10\nunfocused 20\nstart-radius 0.5\ncenter Ignore\n"
                   "fitts 1\nzoom 2\nspin-step 1\ntitle 1\nfont Serif 20 ff0000\n"
                   "cartouche 8 10 00ff00\ncompositing 1\nskip-taskbar 1\nscale 3\n"),
              "");
    // A file with only a comment sets nothing, so the values below can come only from the reset
    // itself.
    ASSERT_EQ(load("# nothing\n"), "");
    EXPECT_EQ(settings.width, 256);
    EXPECT_EQ(settings.height, 256);
    EXPECT_EQ(settings.focusedAlpha, 255);
    EXPECT_EQ(settings.unfocusedAlpha, 255);
    // This is the value without any directive. It differs from the 1.0 that an out-of-range
    // start-radius gives, so one cannot serve for the other.
    EXPECT_EQ(settings.startRadius, 0.9);
    EXPECT_EQ(settings.centreAction, Settings::CentreAction::Disappear);
    EXPECT_FALSE(settings.fitts);
    EXPECT_EQ(settings.zoom, 1.0);
    EXPECT_EQ(settings.spinStep, 0.5);
    EXPECT_FALSE(settings.showTitle);
    EXPECT_EQ(settings.font.family, "Sans");
    EXPECT_EQ(settings.font.size, 10.0);
    EXPECT_EQ(settings.font.color.getArgb(), 0xffffffffu);
    EXPECT_EQ(settings.cartoucheRadius, 4);
    EXPECT_EQ(settings.cartoucheAlpha, 196);
    EXPECT_EQ(settings.cartoucheColor, 0xff000000u);
    EXPECT_FALSE(settings.compositing);
    EXPECT_FALSE(settings.skipTaskbar);
    // scale 3 had made the mode Fixed. Only the mode is checked here, not the factor that goes
    // with it.
    EXPECT_EQ(settings.scaleMode, Settings::ScaleMode::Auto);
}

// Too many words give the same message as too few: fitts 1 1 is "insufficient" like fitts alone.
// The message for centre names the directive center, and action words must match in case.
TEST_F(DisplayDirectives, Messages) {
    // A blank before a trailing comment leaves an empty last word, so zoom 1.5 # bigger counts as
    // two arguments. A scale must be a number to its end, so 1,5 is refused where zoom takes 2,5
    // as 2. The colour message is the only one in this table without a line number.
    const struct {
        const char *content;
        const char *message;
    } cases[] = {
        {"size", "insufficient arguments to size directive in line 1"},
        {"\nwidth", "insufficient arguments to width directive in line 2"},
        {"height", "insufficient arguments to height directive in line 1"},
        {"focused", "insufficient arguments to focused directive in line 1"},
        {"unfocused", "insufficient arguments to unfocused directive in line 1"},
        {"start-radius", "insufficient arguments to start-radius directive in line 1"},
        {"centre", "insufficient arguments to center directive in line 1"},
        {"center", "insufficient arguments to center directive in line 1"},
        {"center Nearest", "invalid off-limits action in line 1"},
        {"centre ignore", "invalid off-limits action in line 1"},
        {"fitts", "insufficient arguments to fitts directive in line 1"},
        {"fitts 1 1", "insufficient arguments to fitts directive in line 1"},
        {"zoom", "insufficient arguments to zoom directive in line 1"},
        {"zoom 1 2", "insufficient arguments to zoom directive in line 1"},
        {"zoom 1.5 # bigger", "insufficient arguments to zoom directive in line 1"},
        {"spin-step 0.1 0.2", "insufficient arguments to spin-step directive in line 1"},
        {"title", "insufficient arguments to title directive in line 1"},
        {"title 1 2", "insufficient arguments to title directive in line 1"},
        {"font Sans", "insufficient arguments to font directive in line 1"},
        {"font Sans 10 ffffff x", "insufficient arguments to font directive in line 1"},
        {"font Sans 12 ff00", "invalid color"},
        {"cartouche", "insufficient arguments to cartouche directive in line 1"},
        {"cartouche 4 196 ff0000 x", "insufficient arguments to cartouche directive in line 1"},
        {"cartouche 4 196 red", "invalid color"},
        {"compositing", "insufficient arguments to compositing directive in line 1"},
        {"compositing 1 0", "insufficient arguments to compositing directive in line 1"},
        {"skip-taskbar", "insufficient arguments to skip-taskbar directive in line 1"},
        {"\nskip-taskbar 1 1", "insufficient arguments to skip-taskbar directive in line 2"},
        {"scale", "insufficient arguments to scale directive in line 1"},
        {"\nscale 2 per-monitor", "insufficient arguments to scale directive in line 2"},
        // Out of range, not a whole number, or another word.
        {"scale 0.4", "invalid scale in line 1"},
        {"scale 4.1", "invalid scale in line 1"},
        {"scale 2x", "invalid scale in line 1"},
        {"scale 1,5", "invalid scale in line 1"},
        {"scale nan", "invalid scale in line 1"},
        {"scale \"\"", "invalid scale in line 1"},
        {"scale Auto", "invalid scale in line 1"},
        {"scale permonitor", "invalid scale in line 1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(load(c.content), c.message) << "file: " << c.content;
}

// Family and size are stored before the colour is looked at, so a bad colour ends the read with
// those two already changed. The colour itself stays at its default and is not half set.
TEST_F(DisplayDirectives, BadFontColourKeepsFamilyAndSize) {
    ASSERT_EQ(load("font Serif 12 ff00"), "invalid color");
    EXPECT_EQ(settings.font.family, "Serif");
    EXPECT_EQ(settings.font.size, 12.0);
    EXPECT_EQ(settings.font.color.getArgb(), 0xffffffffu);
}


// Whole-number lengths are multiplied and then cut, not rounded: 201 * 1.25 = 251.25 gives 251, 15
// * 1.25 = 18.75 gives 18, and 150 * 1.25 = 187.5 gives 187.
TEST_F(DisplayDirectives, LengthsAtAScale) {
    // The order counts: size sets both sides, so the height line has to follow it to make 201.
    ASSERT_EQ(load("size 300\nheight 201\ncartouche 6\nfont Serif 11\n"
                   "marking 15 150 20 10 100\nmarking-fixed 40\n"),
              "");
    // Kept as written, to compare with the fields that no factor may change.
    const MarkingThresholds written = settings.optionsOf("").marking();
    // As written at 1, whatever the screen's dpi; lengths times the factor
    // elsewhere, a radius kept even, angle and times as they are.
    const struct {
        // Hint and outline have no line in the text above; they start from 16 and 4 at factor 1.
        double factor;
        int width, height, radius, hint, outline, click, stroke, jitter, fixed;
        double font;
    } cases[] = {
        {1.0, 300, 201, 6, 16, 4, 15, 150, 10, 40, 11.0},
        {2.0, 600, 402, 12, 32, 8, 30, 300, 20, 80, 22.0},
        {1.25, 375, 251, 6, 20, 5, 18, 187, 12, 50, 13.75},
        {0.5, 150, 100, 2, 8, 2, 7, 75, 5, 20, 5.5},
    };
    for (const auto &c : cases) {
        // Each Look is made from the unscaled settings, so factors do not build up from row to
        // row.
        const Look look = Look::of(settings, c.factor, 100.0);
        EXPECT_EQ(look.width, c.width) << c.factor;
        EXPECT_EQ(look.height, c.height) << c.factor;
        // The even rule is applied after the factor: 6 * 1.25 = 7.5 is cut to 7 and then to 6, and
        // 6 * 0.5 = 3 becomes 2.
        EXPECT_EQ(look.cartoucheRadius, c.radius) << c.factor;
        EXPECT_EQ(look.hintSize, c.hint) << c.factor;
        EXPECT_EQ(look.outlineWidth, c.outline) << c.factor;
        // A font size keeps its fraction, so 11 * 1.25 is 13.75.
        EXPECT_EQ(look.font.size, c.font) << c.factor;
        // The dpi passes through as given. The size already carries the factor, and scaling both
        // would enlarge the text twice.
        EXPECT_EQ(look.font.dpi, 100.0);
        // marking() takes the thresholds as written and returns scaled ones; handing it scaled
        // values would apply the factor a second time.
        const MarkingThresholds scaled = look.marking(settings.optionsOf("").marking());
        EXPECT_EQ(scaled.click, c.click) << c.factor;
        EXPECT_EQ(scaled.stroke, c.stroke) << c.factor;
        EXPECT_EQ(scaled.jitter, c.jitter) << c.factor;
        EXPECT_EQ(scaled.fixed, c.fixed) << c.factor;
        EXPECT_EQ(scaled.angle, written.angle);
        EXPECT_EQ(scaled.pause, written.pause);
        EXPECT_EQ(scaled.delay, written.delay);
    }
}
