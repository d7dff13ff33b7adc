// The key-numbers, hints and outline lines and the Filter action: what they set, and their messages.
#include <gtest/gtest.h>

#include "config/Settings.h"

#include "ConfigurationTest.h"

using namespace Rondure;

namespace {

// Fixture without helpers of its own: the tests load short texts and read the resulting settings
// directly. The first test runs several loads on the same settings object, so each load must also
// undo what the previous one set. The second checks the messages of refused lines.
class PickingDirectives : public RondureTest::ConfigurationTest {};

}  // namespace

TEST_F(PickingDirectives, SetAndResetByEveryLoad) {
    ASSERT_EQ(load("key-numbers Launch\nhints 1\noutline 1 ff8000\nkey slash Filter\n"), "");
    EXPECT_EQ(settings.keyNumbers, Launch);
    EXPECT_TRUE(settings.hints);
    EXPECT_TRUE(settings.outline);
    // The colour is written as six hex digits; the top byte ff is added to make it opaque.
    EXPECT_EQ(settings.outlineArgb(), 0xffff8000u);
    // Must stop the test on failure, since the next line indexes the first element.
    ASSERT_EQ(settings.keyActions.size(), 1u);
    EXPECT_EQ(settings.keyActions[0].action, Filter);
    EXPECT_TRUE(settings.bindsFilter());

    // Without its own colour the outline takes the title's, wherever the font line stands.
    ASSERT_EQ(load("outline 1\nfont Sans 10 80c0ff\nbutton 2 Filter\n"), "");
    EXPECT_EQ(settings.keyNumbers, NoAction);
    EXPECT_FALSE(settings.hints);
    EXPECT_EQ(settings.outlineArgb(), 0xff80c0ffu);
    EXPECT_TRUE(settings.bindsFilter());

    // Digits drawn that no key picks by are worth a word, not a refusal.
    ASSERT_EQ(load("size 200\nhints 1\n"), "");
    // The load succeeds and the hint goes to the problems list, with the number of the hints line;
    // the size line is there to make that 2.
    ASSERT_EQ(settings.problems.size(), 1u);
    EXPECT_EQ(settings.problems[0].message(),
              "hints 1 without key-numbers: the digits pick nothing in line 2");

    ASSERT_EQ(load("hints 0\noutline 0\nkey-numbers ShowNext\n"), "");
    // The problem noted by the previous load must be gone.
    EXPECT_TRUE(settings.problems.empty());
    EXPECT_FALSE(settings.hints);
    EXPECT_FALSE(settings.outline);
    EXPECT_FALSE(settings.bindsFilter());
    // With neither an outline colour nor a font line, the default title colour is left, opaque
    // white.
    EXPECT_EQ(settings.outlineArgb(), 0xffffffffu);
}

TEST_F(PickingDirectives, Messages) {
    // Action names are case-sensitive here too, and surplus words get the same message as missing
    // ones. The colour message carries no line number.
    const struct {
        const char *lines;
        const char *message;
    } errors[] = {
        {"key-numbers\n", "insufficient arguments to key-numbers directive in line 1"},
        {"size 1\nkey-numbers Launch Hide\n", "insufficient arguments to key-numbers directive in line 2"},
        {"key-numbers launch\n", "invalid key-numbers action in line 1"},
        {"hints\n", "insufficient arguments to hints directive in line 1"},
        {"hints 1 2\n", "insufficient arguments to hints directive in line 1"},
        {"outline\n", "insufficient arguments to outline directive in line 1"},
        {"outline 1 ffffff 3\n", "insufficient arguments to outline directive in line 1"},
        {"outline 1 fff\n", "invalid color"},
        {"key slash filter\n", "missing or unknown KeySym in line 1"},
    };
    for (const auto &e : errors)
        EXPECT_EQ(load(e.lines), e.message) << e.lines;
}
