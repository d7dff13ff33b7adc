// The window order, release-activates and button-hold lines: what they set, and their messages.
#include <gtest/gtest.h>

#include "config/Settings.h"
#include "wm/ModMask.h"

#include "ConfigurationTest.h"
#include "Keyboard.h"

#include <X11/Xlib.h>

using namespace Rondure;

namespace {

// Loads configuration texts and checks the options that each menu ends up with, the triggers that
// wait for a held button, and the messages of lines that fail. Menu options are looked up by the
// path of a menu, after its own block, the blocks around it and the main file have each had their
// say. Hold triggers are checked first as they are read, then once more after resolveModifiers()
// has turned their words into masks and added copies. The mask below is what such a trigger
// listens for: pointer motion as well as the press and the release.
const long holdMask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;

// Takes load() and the settings from its base. The settings live through all loads of one test, so
// a row sees only its own lines because each load begins from the defaults.
class ExpertDirectives : public RondureTest::ConfigurationTest {};

}  // namespace

// An option comes from the menu's own block, else from the nearest enclosing block that sets it,
// else from the main file, else from the default. Where the main file's line stands, before or
// after the block, makes no difference.
TEST_F(ExpertDirectives, OrderAndReleaseActivatesInTheMainFileAndInMenuBlocks) {
    using Order = Settings::WindowOrder;
    // `menu` is a path with / between the levels: w/sub is sub inside w, and /sub is sub inside
    // the menu without a name, whose own path is empty.
    const struct {
        const char *lines;
        const char *menu;
        Order order;
        Action action;
    } cases[] = {
        {"size 100\nmenu\nicon a\nend\n", "", Order::Configured, NoAction},
        // In the main file, for every menu, before or after its block.
        {"order recent\nrelease-activates ShowNext\nmenu\nicon a\nend\n", "", Order::Recent,
         ShowNext},
        {"menu windows\n**\nend\norder recent\n", "windows", Order::Recent, NoAction},
        // In a block, for that menu alone: the launchers keep the defaults.
        {"menu windows\n**\norder recent\nrelease-activates ShowNext\nend\nmenu\nicon a\nend\n",
         "windows", Order::Recent, ShowNext},
        {"menu windows\n**\norder recent\nrelease-activates ShowNext\nend\nmenu\nicon a\nend\n",
         "", Order::Configured, NoAction},
        // A block's line wins over the main file's, wherever that stands.
        {"menu windows\n**\nrelease-activates ShowNext\nend\nrelease-activates Launch\n"
         "menu\nicon a\nend\n",
         "windows", Order::Configured, ShowNext},
        {"menu windows\n**\nrelease-activates ShowNext\nend\nrelease-activates Launch\n"
         "menu\nicon a\nend\n",
         "", Order::Configured, Launch},
        // Sub menus take their enclosing block's, unless they set their own.
        {"menu w\norder recent\nmenu sub\n**\nend\nend\n", "w/sub", Order::Recent, NoAction},
        {"menu w\norder recent\nmenu sub\norder configured\nend\nend\n", "w/sub",
         Order::Configured, NoAction},
        {"release-activates Hide\nmenu\nmenu sub\n**\nend\nend\n", "/sub", Order::Configured,
         Hide},
        // A block of options alone makes its menu; a menu no block makes has
        // the main file's.
        {"menu windows\norder recent\nend\n", "windows", Order::Recent, NoAction},
        {"order recent\n", "nosuch", Order::Recent, NoAction},
    };
    for (const auto &c : cases) {
        // The menu is part of the trace because some rows share the same lines and differ only in
        // the menu they ask for.
        SCOPED_TRACE(std::string(c.lines) + "menu " + c.menu);
        ASSERT_EQ(load(c.lines), "");
        const MenuOptions &options = settings.optionsOf(c.menu);
        EXPECT_EQ(options.windowOrder.value, c.order);
        EXPECT_EQ(options.releaseAction.value, c.action);
        // Read after optionsOf(), so this also shows that asking for a menu that does not exist
        // adds none. The name nosuch marks the one row where the count must be 0.
        EXPECT_EQ(settings.menus.count(c.menu), std::string(c.menu) != "nosuch");
    }

    const struct {
        const char *lines;
        const char *message;
    } errors[] = {
        {"order\n", "insufficient arguments to order directive in line 1"},
        {"order newest\n", "unknown argument to order directive in line 1"},
        {"menu w\n**\norder newest\nend\n", "unknown argument to order directive in line 3"},
        {"size 1\nrelease-activates\n", "insufficient arguments to release-activates directive in line 2"},
        {"release-activates ShowNext Launch\n",
         "insufficient arguments to release-activates directive in line 1"},
        {"release-activates shownext\n", "invalid release-activates action in line 1"},
        {"menu\nmenu w\nrelease-activates shownext\nend\nend\n",
         "invalid release-activates action in line 3"},
    };
    for (const auto &e : errors)
        EXPECT_EQ(load(e.lines), e.message) << e.lines;
}

// These options follow the same precedence. Group 0 written in a block is a real choice and beats
// the main file's group 2, although 0 is also the default; in the same way windows all in w
// reaches w/sub past the main file's monitor.
TEST_F(ExpertDirectives, WindowScopeAndGroupInTheMainFileAndInMenuBlocks) {
    const struct {
        const char *lines;
        const char *menu;
        WindowScope scope;
        int group;
    } cases[] = {
        {"menu\n**\nend\n", "", WindowScope::All, 0},
        {"windows desktop\ngroup 3\nmenu\n**\nend\n", "", WindowScope::Desktop, 3},
        {"windows desktop\nmenu w\n**\nwindows monitor\ngroup 0\nend\ngroup 2\n", "w",
         WindowScope::Monitor, 0},
        {"windows monitor\nmenu w\nwindows all\nmenu sub\n**\nend\nend\n", "w/sub",
         WindowScope::All, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines);
        ASSERT_EQ(load(c.lines), "");
        EXPECT_EQ(settings.optionsOf(c.menu).windowScope.value, c.scope);
        EXPECT_EQ(settings.optionsOf(c.menu).group.value, c.group);
    }
    EXPECT_EQ(settings.actionFromName("ToggleScope"), ToggleScope);
    // A group is a whole number from 0 up: -1 and two fail with the same message. Scope words must
    // match in case, so Desktop is unknown.
    const struct {
        const char *lines;
        const char *message;
    } errors[] = {
        {"windows\n", "insufficient arguments to windows directive in line 1"},
        {"menu w\nwindows screen\nend\n", "unknown argument to windows directive in line 2"},
        {"windows Desktop\n", "unknown argument to windows directive in line 1"},
        {"group\n", "insufficient arguments to group directive in line 1"},
        {"group -1\n", "unknown argument to group directive in line 1"},
        {"group two\n", "unknown argument to group directive in line 1"},
    };
    for (const auto &e : errors)
        EXPECT_EQ(load(e.lines), e.message) << e.lines;
}

// A first word that is a number is the button, and the next one the hold time: 3 500 means button
// 3 held for 500. Otherwise the first word is the modifier, and the button follows it. The hold
// time is 300 when none is written.
TEST_F(ExpertDirectives, ButtonHoldTriggers) {
    const struct {
        const char *line;
        const char *menu;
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
        ASSERT_EQ(settings.buttonTriggers.size(), 1u);
        const Trigger &t = settings.buttonTriggers[0];
        EXPECT_EQ(t.menuName, c.menu);
        // Tells a trigger without a modifier word apart from one that has a word, before any
        // keyboard is known.
        EXPECT_EQ(t.modifierNamed, c.modifierNamed);
        EXPECT_EQ(t.modifierName, c.modifier);
        EXPECT_EQ(t.code, c.button);
        EXPECT_EQ(t.holdTime, c.hold);
        EXPECT_EQ(t.eventMask, holdMask);
        // What is kept is the line without "trigger ", which is 8 characters long.
        EXPECT_EQ(t.written, std::string(c.line).substr(8));
        EXPECT_EQ(t.line, 1);
    }
    // Other button triggers are no hold triggers.
    ASSERT_EQ(load("trigger button 3\n"), "");
    // -1 stands for no hold, because 0 is a hold time that can be written, as in the Mod4 row
    // above.
    EXPECT_EQ(settings.buttonTriggers[0].holdTime, -1);

    // Button numbers outside 1 to 255 stop the reading here. Control alone fails as a button
    // number, since no number follows the word.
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

// Copies go to the end of the list, so the two written triggers keep their places at 0 and 1 and
// the Num Lock copy of the first one is at 2.
TEST_F(ExpertDirectives, HoldTriggersAreCopiedForIgnoredModifiers) {
    ASSERT_EQ(load("trigger button-hold Control 3\ntrigger button-hold 2\nignore-mask Num_Lock\n"),
              "");
    // The words turn into bits only against a keyboard; on this one Num_Lock is Mod2.
    settings.resolveModifiers(ModMask(RondureTest::usualKeyboard()));
    ASSERT_EQ(settings.buttonTriggers.size(), 3u);
    EXPECT_EQ(settings.buttonTriggers[0].modifierMask, unsigned(ControlMask));
    EXPECT_EQ(settings.buttonTriggers[2].modifierMask, unsigned(ControlMask | Mod2Mask));
    EXPECT_EQ(settings.buttonTriggers[2].holdTime, 300);
    EXPECT_EQ(settings.buttonTriggers[1].modifierMask, unsigned(AnyModifier));
    // A trigger for any modifier already covers Num Lock and gets no copy. It keeps two
    // combinations instead: no modifier, and Num Lock.
    EXPECT_EQ(settings.buttonTriggers[1].combinations.size(), 2u);
}
