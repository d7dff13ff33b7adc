// Reading whole configuration files, then resolving their modifier words
// against a usual keyboard; no X server is needed for either.
#include <gtest/gtest.h>

#include "config/Settings.h"
#include "wm/ModMask.h"

#include "Keyboard.h"
#include "TempDir.h"
#include "ThrownMessage.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <random>

using namespace Rondure;
using RondureTest::TempDir;
using RondureTest::thrownMessage;

namespace {

// Masks of the modifier names on the usual keyboard (as Xvfb's default).
const unsigned int control = ControlMask, alt = Mod1Mask, numLock = Mod2Mask,
                   super = Mod4Mask, level3 = Mod5Mask;

// One settings object serves all loads of a test, so a test can see both what a load clears and
// what it leaves. googletest makes a new fixture, with its own directory and settings, for each
// TEST_F.
class Load : public ::testing::Test {
protected:
    // The message `content` makes reading throw, "" when it reads.
    std::string load(const std::string &content) {
        // read() takes its text from the file named here, so the content has to be on disk first.
        // Every load writes under the same name.
        settings.configurationFile = dir.write("rondurerc", content);
        // When read() throws, resolveModifiers() is not reached, so after a failure the triggers
        // are as their lines made them, with no copies added.
        return thrownMessage([&] {
            settings.read();
            settings.resolveModifiers(ModMask(RondureTest::usualKeyboard()));
        });
    }

    TempDir dir;
    Settings settings;
};

// Strings rather than character pointers, so that rows can be put together from repeated
// characters. An empty message means that the content reads without an error.
struct MessageCase {
    std::string content;
    std::string message;
};


}  // namespace

// Every single blank or tab separates two words, so two in a row, or one at the end, make an empty
// word that counts. A line of one blank therefore has an empty directive name, which leaves two
// blanks in its message. Only a line with nothing on it, or nothing before its #, is passed over.
TEST_F(Load, LineFormatEdges) {
    // The é row has 79 letters and one character of two bytes, which makes 80 characters in 81
    // bytes: it is kept whole and only bc is cut. Its literal is split before bc because b and c
    // are hex digits and would be read as part of the escape.
    const MessageCase cases[] = {
        {"", ""},
        {"\n\n# only a comment\n\n", ""},
        {"key Escape Disappear", ""},
        {"key Escape Disappear\r\n", ""},
        {"\"key\" Escape Disappear\n", ""},
        {"bogus", "unknown directive bogus in line 1"},
        {"Key Escape Disappear\n", "unknown directive Key in line 1"},
        {" \n", "unknown directive  in line 1"},
        {"\t\n", "unknown directive  in line 1"},
        {"\n# comment\n   # blanks before a comment\n", "unknown directive  in line 3"},
        // A carriage return before the newline ends the line with it, so a
        // blank CRLF line is blank; blanks before it still count.
        {"key Escape Disappear\r\n\r\n", ""},
        {"\r\n# comment\r\n\r\nbogus\r\n", "unknown directive bogus in line 4"},
        {"key Escape Disappear \r\n", "insufficient arguments to key directive in line 1"},
        // A byte-order mark opening the file is no part of its first line.
        {"\xEF\xBB\xBFkey Escape Disappear\n", ""},
        {"\xEF\xBB\xBF\r\n\nbogus\n", "unknown directive bogus in line 3"},
        {"\n\xEF\xBB\xBFkey Escape Disappear\n", "unknown directive \xEF\xBB\xBFkey in line 2"},
        // A word the message repeats: control bytes escaped, cut at 80
        // characters, never inside one.
        {"bogus\x1b[2J\n", "unknown directive bogus\\x1b[2J in line 1"},
        {std::string(100, 'x'), "unknown directive " + std::string(80, 'x') + "... in line 1"},
        {std::string(79, 'a') + "\xC3\xA9" "bc", "unknown directive " + std::string(79, 'a') +
                                                 "\xC3\xA9... in line 1"},
        {"key Escape Disappear # close\n", "insufficient arguments to key directive in line 1"},
        {"key  Escape Disappear\n", "insufficient arguments to key directive in line 1"},
        // The comment starts inside the quotes and takes the action with it.
        {"key \"Escape#x\" Disappear\n", "insufficient arguments to key directive in line 1"},
        // No continuation lines: the backslash is the action.
        {"key Escape \\\nDisappear\n", "missing or unknown KeySym in line 1"},
        {"\n\n\n# four\n\n\nbogus x\n", "unknown directive bogus in line 7"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(load(c.content), c.message) << "file: " << c.content;
}

// These lines stop the reading, unlike those that read but cannot act. Which of the two happens
// depends on the directive: key NoSuchKey Hide fails, while trigger key NoSuchKey is accepted and
// reported as a problem later. Each condition after if has its own count of arguments, and a
// second condition is checked like the first.
TEST_F(Load, DirectiveMessages) {
    // A blank first line, so the number shows that every line is counted.
    const MessageCase cases[] = {
        {"trigger", "insufficient arguments to trigger directive"},
        {"trigger key", "insufficient arguments to trigger directive"},
        {"trigger menu m key Control F1 x", "insufficient arguments to trigger directive"},
        {"trigger menu web key", "insufficient arguments to trigger directive"},
        {"trigger menu web", "insufficient arguments to trigger directive"},
        {"trigger key-up F1", "unknown trigger type"},
        {"trigger Key F1", "unknown trigger type"},
        {"trigger menu web mouse Control 1", "unknown trigger type"},
        {"trigger key F1 if", "insufficient arguments to trigger directive"},
        {"trigger key F1 if focused", "insufficient arguments to condition focused"},
        {"trigger key F1 if area 0 0 10", "insufficient arguments to condition area"},
        {"trigger key F1 if focused xterm area 1 2 3", "insufficient arguments to condition area"},
        {"trigger key F1 if Focused xterm", "unknown condition Focused"},
        {"trigger key F1 if focused xterm under x", "unknown condition under"},
        {"trigger button-hold 3 if pointer", "insufficient arguments to condition pointer"},
        {"ignore-mask", "insufficient arguments to ignore-mask directive"},
        {"button 1", "insufficient arguments to button directive"},
        {"button 1 Launch now", "insufficient arguments to button directive"},
        {"button 0 Launch", "invalid button number"},
        {"button first Launch", "invalid button number"},
        {"button 1 launch", "invalid button action"},
        {"button 1 NoAction", "invalid button action"},
        {"key Escape", "insufficient arguments to key directive"},
        {"key-up Escape", "insufficient arguments to key directive"},
        {"key Escape Disappear now", "insufficient arguments to key directive"},
        {"key NoSuchKey Hide", "missing or unknown KeySym"},
        {"key Escape Vanish", "missing or unknown KeySym"},
        {"key-up Escape Vanish", "missing or unknown KeySym"},
    };
    for (const auto &c : cases) {
        // The table leaves out the line number, which is the same for every row.
        EXPECT_EQ(load(std::string("\n") + c.content + "\n"), std::string(c.message) + " in line 2")
            << "line: " << c.content;
        // The failing line is the only one with content, so anything found in these four lists was
        // added before its check failed.
        EXPECT_TRUE(settings.keyTriggers.empty() && settings.buttonTriggers.empty() &&
                    settings.keyActions.empty() && settings.buttonActions.empty())
            << "the failing line added something: " << c.content;
    }
}

TEST_F(Load, FailureKeepsWhatEarlierLinesSet) {
    EXPECT_EQ(load("key Escape Disappear\ntrigger key F1\nbutton 0 Launch\nbutton 1 Launch\n"),
              "invalid button number in line 3");
    EXPECT_EQ(settings.keyActions.size(), 1u);
    EXPECT_EQ(settings.keyTriggers.size(), 1u);
    EXPECT_TRUE(settings.buttonActions.empty());
}

// Two results that look alike must stay apart: no modifier word gives AnyModifier, while a word
// that names no modifier gives 0. An unknown key becomes NoSymbol. Words match in case, so alt is
// unknown, and further words after the key are passed over.
TEST_F(Load, TriggerLines) {
    // `key` says which of the two lists the trigger must be in. Button triggers without a suffix
    // act on release, as button-up does; key triggers have an event mask of 0.
    const struct {
        const char *line;
        bool key;
        unsigned int mask;
        unsigned long code;
        const char *menu;
        long eventMask;
    } cases[] = {
        {"trigger key F12", true, AnyModifier, XK_F12, "", 0},
        {"trigger key Control F1 extra", true, control, XK_F1, "", 0},
        {"trigger key Control F1 extra more", true, control, XK_F1, "", 0},
        {"trigger key NoSuchKey", true, AnyModifier, NoSymbol, "", 0},
        {"trigger key NoSuchModifier F1", true, 0, XK_F1, "", 0},
        {"trigger key alt F1", true, 0, XK_F1, "", 0},
        // The blank before the comment makes F1 the modifier and "" the key.
        {"trigger key F1 # open", true, 0, NoSymbol, "", 0},
        {"trigger menu windows key Mod4 Tab", true, super, XK_Tab, "windows", 0},
        {"trigger menu windows key F1", true, AnyModifier, XK_F1, "windows", 0},
        {"trigger menu \"my menu\" key Super F2", true, super, XK_F2, "my menu", 0},
        {"trigger menu /games key Num_Lock F3", true, numLock, XK_F3, "/games", 0},
        {"trigger button Control 3", false, control, 3, "", ButtonReleaseMask},
        {"trigger button-up Alt 1", false, alt, 1, "", ButtonReleaseMask},
        {"trigger button-down 2", false, AnyModifier, 2, "", ButtonPressMask},
        {"trigger button 3rd", false, AnyModifier, 3, "", ButtonReleaseMask},
        {"trigger menu m button-down ISO_Level3_Shift 9", false, level3, 9, "m",
         ButtonPressMask},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(load(std::string(c.line) + "\n"), "") << c.line;
        const auto &list = c.key ? settings.keyTriggers : settings.buttonTriggers;
        const auto &other = c.key ? settings.buttonTriggers : settings.keyTriggers;
        // Ends the test before list[0] is used on an empty list.
        ASSERT_EQ(list.size(), 1u) << c.line;
        EXPECT_TRUE(other.empty()) << c.line;
        EXPECT_EQ(list[0].modifierMask, c.mask) << c.line;
        EXPECT_EQ(list[0].code, c.code) << c.line;
        EXPECT_EQ(list[0].menuName, c.menu) << c.line;
        EXPECT_EQ(list[0].eventMask, c.eventMask) << c.line;
    }
}

// Lines that read but can never act: reading goes on (the line after them
// works), and each is one problem of the reading, in line order.
TEST_F(Load, ProblemsOfLinesThatCannotAct) {
    const std::string menu = "menu\nicon a\nend\n";
    // A row may expect several problems from one line: trigger key F1 # open has an empty key and
    // F1 for a modifier, and the key is told first. Menus are looked for after the whole file is
    // read, so a trigger may stand before the block it names.
    const struct {
        std::string lines;
        std::vector<std::string> problems;
    } cases[] = {
        {"trigger key Mod4 space\n" + menu, {}},
        {"trigger key Mod4 spcae\n" + menu, {"unknown key name spcae in line 1"}},
        {"trigger key Ctrl F4\n" + menu, {"unknown modifier Ctrl in line 1"}},
        {"trigger key Mod9 F4\n" + menu, {"unknown modifier Mod9 in line 1"}},
        {"trigger key NoSuchKey F4\n" + menu, {"unknown modifier NoSuchKey in line 1"}},
        {"trigger key Mod1+Shift Tab\n" + menu, {}},
        {"trigger button-hold Control+Alt 3\n" + menu, {}},
        {"trigger key Mod1+Ctrl Tab\n" + menu, {"unknown modifier Ctrl in line 1"}},
        {"trigger key Mod1++Shift Tab\n" + menu, {"unknown modifier Mod1++Shift in line 1"}},
        // A blank before a trailing comment makes F1 the modifier.
        {"trigger key F1 # open\n" + menu,
         {"unknown key name \"\" in line 1", "unknown modifier F1 in line 1"}},
        {"trigger key Ctrl+Meta9 x\n" + menu,
         {"unknown modifier Ctrl in line 1", "unknown modifier Meta9 in line 1"}},
        {"ignore-mask Num_Lock\nignore-mask NumLock\n", {"unknown modifier NumLock in line 2"}},
        {menu + "trigger menu nosuch key F4\n", {"unknown menu nosuch in line 4"}},
        {"trigger menu /sub key F4\nmenu\nmenu sub\nicon a\nend\nend\n", {}},
        {"trigger key F4\nmenu web\nicon a\nend\n", {"no default menu in line 1"}},
        // A block that adds nothing makes no menu.
        {"trigger key F4\nmenu\nend\n", {"no default menu in line 1"}},
        {"trigger button 0\n" + menu, {"button number 0 is outside 1 to 255 in line 1"}},
        {"trigger button Mod4 256\n" + menu, {"button number 256 is outside 1 to 255 in line 1"}},
        {"trigger button-down x\n" + menu, {"button number x is outside 1 to 255 in line 1"}},
        {"trigger button 255\n" + menu, {}},
        {"button 300 Launch\nbutton -2 Close\n",
         {"button number 300 is outside 1 to 255 in line 1",
          "button number -2 is outside 1 to 255 in line 2"}},
        {"menu\nicno galculator\nicon a\nend\n",
         {"unknown directive icno in a menu block in line 2"}},
        {"menu\nsize 64\n \nend\n", {"directive size is ignored inside a menu block in line 2"}},
        // Found after reading, told in line order all the same.
        {"trigger key Ctrl F4\ntrigger key Mod4 spcae\n" + menu,
         {"unknown modifier Ctrl in line 1", "unknown key name spcae in line 2"}},
        {"trigger menu \x1b[2Jx key F4\n", {"unknown menu \\x1b[2Jx in line 1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines);
        // The extra line comes after everything in the row, also after its menu blocks, so its
        // binding shows that reading reached the end.
        ASSERT_EQ(load(c.lines + "key Escape Disappear\n"), "");
        EXPECT_EQ(settings.keyActions.size(), 1u) << "reading stopped";
        std::vector<std::string> problems;
        for (const Settings::Problem &p : settings.problems) {
            problems.push_back(p.message());
            // None of these is a mere warning, since each line has lost its effect.
            EXPECT_FALSE(p.warningOnly);
        }
        // The whole list is compared, so a problem too many or one out of order fails as well.
        EXPECT_EQ(problems, c.problems);
    }
    // A trigger with an unknown modifier never fires; "+" adds modifiers up.
    ASSERT_EQ(load("trigger key Mod1+Ctrl Tab\ntrigger key Mod1+Shift Tab\n" + menu), "");
    // One unknown part spoils the whole word: Mod1+Ctrl does not fall back to Mod1, which would
    // make the trigger fire on a shorter combination than the one written.
    EXPECT_EQ(settings.keyTriggers[0].modifierMask, 0u);
    EXPECT_FALSE(settings.keyTriggers[0].firesWith(Mod1Mask | ControlMask));
    EXPECT_EQ(settings.keyTriggers[1].modifierMask, unsigned(alt | ShiftMask));
    // Button bits in the state are left out of the comparison. X sets them while a button is held,
    // and they are no modifiers.
    EXPECT_TRUE(settings.keyTriggers[1].heldExactly(alt | ShiftMask | Button1Mask));
    // Each modifier of the sum has to be down; Alt without Shift is not enough.
    EXPECT_FALSE(settings.keyTriggers[1].firesWith(alt));
}

// Bindings keep the order of their lines, and the same key may appear twice, once for its press
// and once for its release.
TEST_F(Load, BindingsInFileOrder) {
    ASSERT_EQ(load("button 9 Launch\n"
                   "button -2 Close\n"
                   "button 1 SpinPrevious\n"
                   "key Escape Disappear\n"
                   "key-up Escape Disappear\n"
                   "key Right SpinNext\n"),
              "");
    ASSERT_EQ(settings.buttonActions.size(), 3u);
    EXPECT_EQ(settings.buttonActions[0].button, 9u);
    EXPECT_EQ(settings.buttonActions[0].action, Launch);
    // Any non-zero number is taken, also a negative one.
    EXPECT_EQ(settings.buttonActions[1].button, static_cast<unsigned int>(-2));
    EXPECT_EQ(settings.buttonActions[1].action, Close);
    EXPECT_EQ(settings.buttonActions[2].action, SpinPrevious);
    ASSERT_EQ(settings.keyActions.size(), 3u);
    EXPECT_EQ(settings.keyActions[0].keySym, XK_Escape);
    // key binds the press and key-up the release, which is all that sets these two Escape entries
    // apart.
    EXPECT_EQ(settings.keyActions[0].eventType, KeyPress);
    EXPECT_EQ(settings.keyActions[1].keySym, XK_Escape);
    EXPECT_EQ(settings.keyActions[1].eventType, KeyRelease);
    EXPECT_EQ(settings.keyActions[1].action, Disappear);
    EXPECT_EQ(settings.keyActions[2].keySym, XK_Right);
    EXPECT_EQ(settings.keyActions[2].action, SpinNext);
}

// The ignored masks are taken one after another. Each goes through the list as it stands by then
// and appends a copy, with the bit added, of every trigger that lacks it. A trigger written after
// the ignore-mask line is copied just the same.
TEST_F(Load, IgnoredMasksMultiplyTriggersInOrder) {
    ASSERT_EQ(load("trigger key Control F1\n"
                   "ignore-mask Num_Lock\n"
                   "trigger key F2\n"
                   "trigger menu m button-down Alt 3\n"
                   "trigger button NoSuchModifier 1\n"
                   "trigger key Mod2 F3\n"
                   "ignore-mask Mod5\n"),
              "");
    // The masks in list order, so that one comparison covers their number, their values and their
    // order.
    auto masks = [](const std::vector<Trigger> &list) {
        std::vector<unsigned int> result;
        for (const auto &t : list)
            result.push_back(t.modifierMask);
        return result;
    };
    // F2 has any modifier and is never copied; F3 already holds Num Lock.
    EXPECT_EQ(masks(settings.keyTriggers),
              (std::vector<unsigned int>{control, AnyModifier, numLock, control | numLock,
                                         control | level3, numLock | level3,
                                         control | numLock | level3}));
    // Copies carry their key along: Num Lock appends an F1, then Mod5 appends F1, F3 and F1 for
    // the three triggers it can be added to, which makes seven.
    std::vector<unsigned long> keys;
    for (const auto &t : settings.keyTriggers)
        keys.push_back(t.code);
    EXPECT_EQ(keys, (std::vector<unsigned long>{XK_F1, XK_F2, XK_F3, XK_F1, XK_F1, XK_F3,
                                                XK_F1}));
    // The unknown modifier has mask 0 and is copied like any other. Two triggers become four with
    // Num Lock and eight with Mod5.
    EXPECT_EQ(masks(settings.buttonTriggers),
              (std::vector<unsigned int>{alt, 0, alt | numLock, numLock, alt | level3, level3,
                                         alt | numLock | level3, numLock | level3}));
    // Both triggers are copied in every pass, so the pairs stay together: even places hold button
    // 3 of menu m, odd places button 1. Menu and event mask must come along with each copy.
    for (size_t i = 0; i < settings.buttonTriggers.size(); i += 2) {
        EXPECT_EQ(settings.buttonTriggers[i].code, 3u) << i;
        EXPECT_EQ(settings.buttonTriggers[i].menuName, "m") << i;
        EXPECT_EQ(settings.buttonTriggers[i].eventMask, ButtonPressMask) << i;
        EXPECT_EQ(settings.buttonTriggers[i + 1].code, 1u) << i;
        EXPECT_EQ(settings.buttonTriggers[i + 1].eventMask, ButtonReleaseMask) << i;
    }
}

// The core protocol fixes Lock at its bit, though no watched key sits on it.
TEST_F(Load, LockIsIgnoredWhateverKeySitsOnIt) {
    // The ignore line stands first and the trigger after it, so the masks have to be applied once
    // the file is read, not line by line.
    ASSERT_EQ(load("ignore-mask Lock\ntrigger key Mod4 space\n"), "");
    ASSERT_EQ(settings.keyTriggers.size(), 2u);
    EXPECT_EQ(settings.keyTriggers[0].modifierMask, super);
    EXPECT_EQ(settings.keyTriggers[1].modifierMask, super | LockMask);
    // The copy remembers which ignored word made it; the written trigger keeps an empty one.
    EXPECT_EQ(settings.keyTriggers[1].ignoredWords, "Lock");
}

// What messages about refused grabs name a trigger by, and what is grabbed
// one by one when its any-modifier grab is refused.
TEST_F(Load, TriggersKeepTheirWordsLineAndCombinations) {
    // Triggers and ignore lines are mixed to show that every ignored modifier reaches both
    // triggers, whichever came first.
    ASSERT_EQ(load("# triggers\n"
                   "trigger menu web key F2\n"
                   "ignore-mask Num_Lock\n"
                   "trigger button-down Mod4 3\n"
                   "ignore-mask Lock\n"
                   "ignore-mask Mod2\n"),
              "");
    ASSERT_EQ(settings.keyTriggers.size(), 1u);
    const Trigger &key = settings.keyTriggers[0];
    // The words without "trigger" in front, in the form a message would repeat them.
    EXPECT_EQ(key.written, "menu web key F2");
    EXPECT_EQ(key.line, 2);
    EXPECT_EQ(key.modifierMask, unsigned(AnyModifier));
    // Mod2 is Num Lock's bit again, so it adds no combination of its own.
    std::vector<std::pair<unsigned int, std::string>> combinations;
    // Turned into pairs so that mask and words are compared together and a mismatch can be
    // printed.
    for (const ModifierCombination &c : key.combinations)
        combinations.emplace_back(c.mask, c.words);
    // Each ignored modifier doubles the combinations: none, then none and Num Lock, then the same
    // two with Lock added. The empty combination has to be there too, for when no lock is on.
    EXPECT_EQ(combinations, (std::vector<std::pair<unsigned int, std::string>>{
                                {0, ""},
                                {numLock, "Num_Lock"},
                                {LockMask, "Lock"},
                                {numLock | LockMask, "Num_Lock+Lock"}}));

    std::vector<std::pair<unsigned int, std::string>> copies;
    for (const Trigger &t : settings.buttonTriggers) {
        // Every copy still points to the line it came from, so a message about a copy names what
        // was written in the file.
        EXPECT_EQ(t.written, "button-down Mod4 3");
        EXPECT_EQ(t.line, 4);
        EXPECT_TRUE(t.combinations.empty()) << "a trigger with a modifier is copied instead";
        copies.emplace_back(t.modifierMask, t.ignoredWords);
    }
    // Mod2 names Num Lock's bit again and adds no copies.
    EXPECT_EQ(copies, (std::vector<std::pair<unsigned int, std::string>>{
                          {super, ""},
                          {super | numLock, "Num_Lock"},
                          {super | LockMask, "Lock"},
                          {super | numLock | LockMask, "Num_Lock+Lock"}}));
}

// Copies as they are would grab the same twice, and each such line doubled
// the list (forty lines asked for a trillion triggers).
TEST_F(Load, IgnoredMasksThatNameNothingOrRepeatAddNoCopies) {
    // `nothing` holds unknown names and `again` one bit under two names, so that both ways of
    // adding no new bit are covered, alone and together.
    std::string nothing, again;
    for (int i = 0; i < 6; ++i)
        nothing += "ignore-mask NoSuchModifier\n";
    // Even turns write Mod2 and odd turns Num_Lock, so neighbouring lines differ in their words
    // and agree in their bit. Comparing the words would not catch these repeats.
    for (int i = 0; i < 40; ++i)
        again += i % 2 ? "ignore-mask Num_Lock\n" : "ignore-mask Mod2\n";
    // In each row Control F1 gets one copy for every set of distinct ignored bits, while F2 takes
    // any modifier and stays single. In the last row two distinct bits make four F1 triggers and
    // one F2, five in all.
    struct Case {
        const char *name;
        std::string lines;
        std::vector<unsigned int> masks;
    } cases[] = {
        {"no modifier", nothing, {control, AnyModifier}},
        {"the same modifier by two names", again, {control, AnyModifier, control | numLock}},
        {"both, then another", nothing + again + "ignore-mask Mod5\n" + nothing,
         {control, AnyModifier, control | numLock, control | level3,
          control | numLock | level3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The unknown modifier names are recorded as problems and do not throw, so the load still
        // returns an empty message.
        ASSERT_EQ(load(c.lines + "trigger key Control F1\ntrigger key F2\n"), "");
        std::vector<unsigned int> masks;
        for (const auto &t : settings.keyTriggers)
            masks.push_back(t.modifierMask);
        EXPECT_EQ(masks, c.masks);
    }
}

// The first load fills the lists, and the fields are then changed by hand, so the reset is tested
// apart from the directives that set them.
TEST_F(Load, EveryLoadStartsFromTheDefaults) {
    ASSERT_EQ(load("trigger key Control F1\nignore-mask Num_Lock\nbutton 1 Launch\n"
                   "key Escape Disappear\n"),
              "");
    // Each value here differs from its default; one that did not would pass below even without a
    // reset.
    settings.width = settings.height = 1;
    settings.focusedAlpha = settings.unfocusedAlpha = 1;
    settings.startRadius = settings.zoom = settings.spinStep = 7.0;
    settings.fitts = settings.showTitle = settings.compositing = true;
    settings.centreAction = Settings::CentreAction::Ignore;
    settings.cartoucheRadius = settings.cartoucheAlpha = settings.minimumNumber = 1;
    settings.cartoucheColor = 0;
    // Not set by any line of the file, so a load must leave it in place.
    settings.ignoreWindows["xmessage"] = true;

    // An empty line adds nothing, so what follows is the state that reading starts from.
    ASSERT_EQ(load("\n"), "");
    EXPECT_TRUE(settings.keyTriggers.empty());
    EXPECT_TRUE(settings.buttonTriggers.empty());
    EXPECT_TRUE(settings.buttonActions.empty());
    EXPECT_TRUE(settings.keyActions.empty());
    EXPECT_EQ(settings.width, 256);
    EXPECT_EQ(settings.height, 256);
    EXPECT_EQ(settings.focusedAlpha, 255);
    EXPECT_EQ(settings.unfocusedAlpha, 255);
    EXPECT_EQ(settings.startRadius, 0.9);
    EXPECT_FALSE(settings.fitts);
    EXPECT_EQ(settings.zoom, 1.0);
    EXPECT_EQ(settings.centreAction, Settings::CentreAction::Disappear);
    EXPECT_EQ(settings.spinStep, 0.5);
    EXPECT_FALSE(settings.showTitle);
    EXPECT_EQ(settings.cartoucheRadius, 4);
    EXPECT_EQ(settings.cartoucheAlpha, 196);
    EXPECT_EQ(settings.cartoucheColor, 0xff000000u);
    EXPECT_EQ(settings.minimumNumber, 0);
    EXPECT_FALSE(settings.compositing);
    // Neither belongs to the file.
    EXPECT_EQ(settings.ignoreWindows.count("xmessage"), 1u);
    // load() sets the path before it calls read(), so a reset that cleared it would lose the name
    // of the file about to be opened.
    EXPECT_EQ(settings.configurationFile, dir.file("rondurerc"));
}

// Any outcome is accepted as long as the load returns, and any message ends in a line number that
// lies within the file. That holds for the keywords listed here; a bad colour in a font or
// cartouche line gives a message without a number and would fail this test.
TEST_F(Load, GarbageLinesGiveMessagesNotCrashes) {
    // Random bytes, weighted towards the characters the reader treats
    // specially, after keywords that reach every handler.
    const char *keywords[] = {"trigger", "ignore-mask", "button", "key", "key-up", "trigger menu",
                              "trigger key", "trigger button-down", ""};
    // Blanks, quote, backslash, comment sign and carriage return: what splits words or ends a line
    // early.
    const std::string special = " \t\"\\#\r";
    // The fixed seed repeats the same contents on every run, so a failure can be reproduced. Plain
    // remainders are used because the sequence of mt19937 is laid down by the standard, while the
    // results of the distributions are not.
    std::mt19937 random(20261223);
    int handled = 0;  // messages that came from a handler, not the dispatch
    for (int round = 0; round < 300; ++round) {
        std::string content;
        int lines = 1 + random() % 4;
        for (int l = 0; l < lines; ++l) {
            // The empty keyword makes a line that starts with a blank, and so a directive without
            // a name.
            content += keywords[random() % (sizeof keywords / sizeof *keywords)];
            content += ' ';
            int length = random() % 40;
            // About a third of the characters come from the special ones and the rest from all 256
            // byte values, zero and newline among them.
            for (int i = 0; i < length; ++i)
                content += random() % 3 == 0 ? special[random() % special.size()]
                                             : char(random() % 256);
            // One line in five gets no newline. The next keyword then runs on in the same line, or
            // the file ends without one.
            if (random() % 5)
                content += '\n';
        }
        std::string message = load(content);
        // No message means that the garbage happened to read, which is fine too.
        if (message.empty())
            continue;
        const std::string marker = " in line ";
        // Searched from the end, since the message may repeat words of the file and these could
        // hold the marker themselves.
        size_t at = message.rfind(marker);
        ASSERT_NE(at, std::string::npos) << "message without a line number: " << message;
        std::string number = message.substr(at + marker.size());
        // Checked before std::stoi, which throws on text without digits and passes over anything
        // after them.
        ASSERT_TRUE(!number.empty() && number.find_first_not_of("0123456789") == std::string::npos)
            << "message without a line number: " << message;
        int line = std::stoi(number);
        EXPECT_GE(line, 1) << message;
        // Newlines are counted in the content and not taken from `lines`, because random bytes may
        // add some and others are left out. The extra 1 is for a last line without a newline.
        EXPECT_LE(line, 1 + std::count(content.begin(), content.end(), '\n')) << message;
        // rfind() from position 0 can match only at the start, so this asks whether the message
        // begins with those words. Any other message comes from a directive that was recognised.
        if (message.rfind("unknown directive", 0) != 0)
            ++handled;
    }
    // Guards the test itself: if every message were about an unknown directive, the loop above
    // would pass without having tried a single handler.
    EXPECT_GT(handled, 0) << "the garbage never got past the keyword table";
}
