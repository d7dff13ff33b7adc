// The window order, release-activates and button-hold lines: what they set, and their messages.
#include <gtest/gtest.h>

#include "config/Settings.h"
#include "wm/ModMask.h"

#include "Keyboard.h"
#include "TempDir.h"
#include "ThrownMessage.h"

#include <X11/Xlib.h>

using namespace Rondure;
using RondureTest::TempDir;
using RondureTest::thrownMessage;

namespace {

// Checks the order, release-activates and button-hold lines by loading short files and comparing
// either the thrown message or the resulting Settings fields. load() stops after Settings::read(),
// so triggers still hold the modifier as a word. Only the last test goes on to resolveModifiers(),
// which turns words into masks and adds the copies for ignored modifiers. That call has to follow
// a successful load. All loads of a test share one Settings object and count on read() to reset
// it.
const long holdMask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;

class ExpertDirectives : public ::testing::Test {
protected:
    std::string load(const std::string &content) {
        settings.configurationFile = dir.write("rondurerc", content);
        return thrownMessage([&] { settings.read(); });
    }

    TempDir dir;
    Settings settings;
};

}  // namespace

TEST_F(ExpertDirectives, OrderAndReleaseActivates) {
    // A file without either directive shows the defaults that the later checks compare against.
    EXPECT_EQ(load("size 100\n"), "");
    EXPECT_EQ(settings.windowOrder, Settings::WindowOrder::Configured);
    EXPECT_EQ(settings.releaseAction, NoAction);

    EXPECT_EQ(load("order recent\nrelease-activates ShowNext\n"), "");
    EXPECT_EQ(settings.windowOrder, Settings::WindowOrder::Recent);
    EXPECT_EQ(settings.releaseAction, ShowNext);
    // A second load starts from the defaults again.
    EXPECT_EQ(load("release-activates Launch\n"), "");
    // The second file has no order line, so Recent from the load before must have gone back to
    // Configured.
    EXPECT_EQ(settings.windowOrder, Settings::WindowOrder::Configured);
    EXPECT_EQ(settings.releaseAction, Launch);

    // A missing word and an unknown word give different messages. Action names are case-sensitive,
    // so shownext is refused where ShowNext is taken. The case with "size 1" in front shows that
    // the line number is counted and not fixed at 1.
    const struct {
        const char *lines;
        const char *message;
    } errors[] = {
        {"order\n", "insufficient arguments to order directive in line 1"},
        {"order newest\n", "unknown argument to order directive in line 1"},
        {"size 1\nrelease-activates\n", "insufficient arguments to release-activates directive in line 2"},
        {"release-activates ShowNext Launch\n",
         "insufficient arguments to release-activates directive in line 1"},
        {"release-activates shownext\n", "invalid release-activates action in line 1"},
    };
    for (const auto &e : errors)
        EXPECT_EQ(load(e.lines), e.message) << e.lines;
}

TEST_F(ExpertDirectives, ButtonHoldTriggers) {
    // The modifier before the button and the time after it may both be left out. In "3 500" the
    // first word is the button and the second the time; in "Control 1" the first is the modifier.
    // A time left out becomes 300, and 0 is a valid time.
    const struct {
        const char *line;
        const char *menu;
        // Kept apart from the word itself, because no modifier word means any modifier, while a
        // word that names none resolves to the mask 0.
        bool modifierNamed;
        const char *modifier;
        unsigned long button;
        int hold;
    } cases[] = {
        {"trigger button-hold 3", "", false, "", 3, 300},
        {"trigger button-hold 3 500", "", false, "", 3, 500},
        {"trigger button-hold Control 1", "", true, "Control", 1, 300},
        {"trigger button-hold Mod4 2 0", "", true, "Mod4", 2, 0},
        {"trigger menu windows button-hold 3", "windows", false, "", 3, 300},
        {"trigger menu windows button-hold Alt 3 1200", "windows", true, "Alt", 3, 1200},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(load(std::string(c.line) + "\n"), "");
        // Guards the access to element 0 below.
        ASSERT_EQ(settings.buttonTriggers.size(), 1u);
        const Trigger &t = settings.buttonTriggers[0];
        EXPECT_EQ(t.menuName, c.menu);
        EXPECT_EQ(t.modifierNamed, c.modifierNamed);
        EXPECT_EQ(t.modifierName, c.modifier);
        EXPECT_EQ(t.code, c.button);
        EXPECT_EQ(t.holdTime, c.hold);
        // A plain button trigger watches just the press or just the release; a hold trigger
        // watches both, and pointer motion too.
        EXPECT_EQ(t.eventMask, holdMask);
        // Skips the eight characters of "trigger ", so "trigger button-hold 3 500" is kept as
        // "button-hold 3 500".
        EXPECT_EQ(t.written, std::string(c.line).substr(8));
        EXPECT_EQ(t.line, 1);
    }
    // Other button triggers are no hold triggers.
    ASSERT_EQ(load("trigger button 3\n"), "");
    // A value of -1 marks a trigger without a hold; 0 could not do so, as it is a hold time that a
    // file may give.
    EXPECT_EQ(settings.buttonTriggers[0].holdTime, -1);

    // The numbers lie just outside the accepted ranges: button 0 is AnyButton in X, 256 no longer
    // fits a byte, and the times -1 and 60001 are refused. A lone Control is taken for the button
    // and fails as a number. The misspelt types must not pass as button-hold.
    const struct {
        const char *line;
        const char *message;
    } errors[] = {
        {"trigger button-hold", "insufficient arguments to trigger directive in line 1"},
        {"trigger button-hold Control 3 300 extra",
         "insufficient arguments to trigger directive in line 1"},
        {"trigger button-hold 0", "invalid button number in line 1"},
        {"trigger button-hold 256", "invalid button number in line 1"},
        {"trigger button-hold Control", "invalid button number in line 1"},
        {"trigger button-hold Control three", "invalid button number in line 1"},
        {"trigger button-hold 3 -1", "invalid hold time in line 1"},
        {"trigger button-hold 3 60001", "invalid hold time in line 1"},
        {"trigger button-hold Control 3 soon", "invalid hold time in line 1"},
        {"trigger button-held 3", "unknown trigger type in line 1"},
        {"trigger menu windows button-helt 3", "unknown trigger type in line 1"},
    };
    for (const auto &e : errors)
        EXPECT_EQ(load(std::string(e.line) + "\n"), e.message) << e.line;
}

TEST_F(ExpertDirectives, HoldTriggersAreCopiedForIgnoredModifiers) {
    ASSERT_EQ(load("trigger button-hold Control 3\ntrigger button-hold 2\nignore-mask Num_Lock\n"),
              "");
    // Masks and copies exist only after this step. The ignore-mask line stands last in the file
    // and still applies to the triggers above it.
    settings.resolveModifiers(ModMask(RondureTest::usualKeyboard()));
    ASSERT_EQ(settings.buttonTriggers.size(), 3u);
    EXPECT_EQ(settings.buttonTriggers[0].modifierMask, unsigned(ControlMask));
    // The copy for Num Lock goes to the end of the list, behind both triggers from the file, and
    // keeps the default hold time.
    EXPECT_EQ(settings.buttonTriggers[2].modifierMask, unsigned(ControlMask | Mod2Mask));
    EXPECT_EQ(settings.buttonTriggers[2].holdTime, 300);
    EXPECT_EQ(settings.buttonTriggers[1].modifierMask, unsigned(AnyModifier));
    // A trigger for any modifier is not copied. It lists its combinations instead: no ignored
    // modifier, and Num Lock.
    EXPECT_EQ(settings.buttonTriggers[1].combinations.size(), 2u);
}
