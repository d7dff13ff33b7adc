// Trigger grabs against grabs that another client holds, on a private server.
#include <gtest/gtest.h>

#include "config/Settings.h"
#include "core/ButtonHold.h"
#include "core/TriggerGrabs.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <memory>

#include "Connection.h"
#include "Grabs.h"
#include "Input.h"
#include "TempDir.h"
#include "Wait.h"
#include "XServer.h"

using namespace Rondure;
using namespace RondureTest;

namespace {

const unsigned int numLock = Mod2Mask, capsLock = LockMask;

struct Locks {
    unsigned int mask;
    const char *name;
};
// Every combination of the two locks, as ignore-mask Num_Lock and Lock add them.
const Locks lockCombinations[] = {
    {0, "no lock"}, {numLock, "Num Lock"}, {capsLock, "Caps Lock"}, {numLock | capsLock, "both"}};

// The server's strict error handler (XServer) covers every connection of the
// process, so a refusal that reached Xlib's handler would fail the test.
class Grabs : public ::testing::Test {
protected:
    void load(const std::string &content) {
        settings.configurationFile = dir.write("rondurerc", content);
        settings.load(daemon);
        grabs = std::make_unique<TriggerGrabs>(
            daemon.get(), settings, [this](const std::string &message) { reports.push_back(message); });
    }
    void TearDown() override {
        setLock(probe(), "Num_Lock", numLock, false);
        setLock(probe(), "Caps_Lock", capsLock, false);
    }
    // The client that tries grabs to see who holds them.
    Display *probe() const { return server.display(); }
    // Waits for the next event of `type` on the grabbing connection.
    bool nextEvent(int type, XEvent &event) {
        return waitFor([&] { return XCheckTypedEvent(daemon, type, &event) == True; });
    }
    static std::string refusal(const std::string &combination) {
        return "cannot grab trigger " + combination + ": another program holds it";
    }

    XServer server;
    TempDir dir;
    Connection daemon;  // where the grabs under test are made
    Connection other;   // another program that holds grabs first
    Settings settings;
    std::unique_ptr<TriggerGrabs> grabs;
    std::vector<std::string> reports;
};

}  // namespace

// As under a window manager that binds the trigger's key with Control and
// with Super: the any-modifier grab is refused, the bare key and its lock
// combinations are taken, quietly, and fire the trigger.
TEST_F(Grabs, SplitTakesEveryCombinationNobodyHolds) {
    ASSERT_EQ(grabKey(other, "F12", ControlMask), 0);
    ASSERT_EQ(grabKey(other, "F12", Mod4Mask), 0);
    ASSERT_EQ(grabButton(other, 3, ControlMask), 0);
    load("trigger key F12\ntrigger button-down 3\nignore-mask Num_Lock\nignore-mask Lock\n");
    grabs->grab();
    EXPECT_EQ(reports, std::vector<std::string>{});
    for (const Locks &locks : lockCombinations) {
        SCOPED_TRACE(locks.name);
        EXPECT_FALSE(keyGrabFree(probe(), "F12", locks.mask)) << "key combination not grabbed";
        EXPECT_FALSE(buttonGrabFree(probe(), 3, locks.mask)) << "button combination not grabbed";
    }
    EXPECT_TRUE(keyGrabFree(probe(), "F12", ShiftMask)) << "grabbed beyond the combinations";

    for (const Locks &locks : lockCombinations) {
        SCOPED_TRACE(locks.name);
        setLock(probe(), "Num_Lock", numLock, locks.mask & numLock);
        setLock(probe(), "Caps_Lock", capsLock, locks.mask & capsLock);
        typeKey(probe(), "F12");
        XEvent event;
        ASSERT_TRUE(nextEvent(KeyPress, event)) << "the key press did not come";
        EXPECT_EQ(event.xkey.state, locks.mask);
        EXPECT_EQ(grabs->match(event), &settings.keyTriggers[0]);
        clickButton(probe(), 3);
        ASSERT_TRUE(nextEvent(ButtonPress, event)) << "the button press did not come";
        EXPECT_EQ(grabs->match(event), &settings.buttonTriggers[0]);
    }

    grabs->ungrab();
    XSync(daemon, False);
    for (const Locks &locks : lockCombinations) {
        SCOPED_TRACE(locks.name);
        EXPECT_TRUE(keyGrabFree(probe(), "F12", locks.mask)) << "key combination kept";
        EXPECT_TRUE(buttonGrabFree(probe(), 3, locks.mask)) << "button combination kept";
    }
}

// Triggers told apart only by their conditions are one binding: one grab,
// one refusal told, and the conditional ones tried before the plain one.
TEST_F(Grabs, TriggersOfOneBindingShareOneGrab) {
    ASSERT_EQ(grabKey(other, "space", Mod4Mask | numLock), 0);
    load("trigger menu c key Mod4 space\n"
         "trigger menu a key Mod4 space if focused x\n"
         "trigger menu b key Mod4 space if pointer y\n"
         "trigger menu d key Mod4 Tab if desktop 1\n"
         "ignore-mask Num_Lock\n");
    grabs->grab();
    EXPECT_EQ(reports, std::vector<std::string>{refusal("menu c key Mod4 space with Num_Lock in line 1")});
    EXPECT_FALSE(keyGrabFree(probe(), "space", Mod4Mask));
    EXPECT_FALSE(keyGrabFree(probe(), "Tab", Mod4Mask | numLock));

    typeKey(probe(), "space", {"Super_L"});
    XEvent event;
    ASSERT_TRUE(nextEvent(KeyPress, event));
    std::vector<std::string> order;
    for (const Trigger *t : grabs->candidates(event))
        order.push_back(t->menuName);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));

    grabs->ungrab();
    XSync(daemon, False);
    EXPECT_TRUE(keyGrabFree(probe(), "space", Mod4Mask));
    EXPECT_TRUE(keyGrabFree(probe(), "Tab", Mod4Mask | numLock));
}

// A split is tried first at the next re-grab; the any-modifier grab is tried
// every time too, and wins again once nobody else holds the key.
TEST_F(Grabs, TheWholeGrabComesBackWhenTheKeyIsLetGo) {
    ASSERT_EQ(grabKey(other, "F12", ControlMask), 0);
    load("trigger key F12\nignore-mask Num_Lock\nignore-mask Lock\n");
    grabs->grab();
    grabs->ungrab();
    ungrabKey(other, "F12", ControlMask);
    grabs->grab();
    EXPECT_FALSE(keyGrabFree(probe(), "F12", ShiftMask)) << "the whole grab was not taken";
    grabs->ungrab();
    XSync(daemon, False);
    EXPECT_TRUE(keyGrabFree(probe(), "F12", AnyModifier)) << "a combination was kept";

    // And split once more when the key is held again.
    ASSERT_EQ(grabKey(other, "F12", ControlMask), 0);
    grabs->grab();
    for (const Locks &locks : lockCombinations)
        EXPECT_FALSE(keyGrabFree(probe(), "F12", locks.mask)) << locks.name;
    EXPECT_EQ(reports, std::vector<std::string>{});
}

TEST_F(Grabs, OnlyCombinationsThatStayRefusedAreReportedOnce) {
    ASSERT_EQ(grabKey(other, "F12", 0), 0);
    ASSERT_EQ(grabKey(other, "F12", numLock), 0);
    load("ignore-mask Num_Lock\nignore-mask Lock\ntrigger key F12\n");
    const std::string both = refusal("key F12 alone and with Num_Lock in line 3");
    const std::string bare = refusal("key F12 alone in line 3");

    grabs->grab();
    EXPECT_EQ(reports, (std::vector<std::string>{both}));
    EXPECT_FALSE(keyGrabFree(probe(), "F12", capsLock));
    EXPECT_FALSE(keyGrabFree(probe(), "F12", numLock | capsLock));

    // As after a menu closes, and after a keyboard mapping change.
    grabs->ungrab();
    grabs->grab();
    grabs->regrabKeys();
    EXPECT_EQ(reports.size(), 1u) << "a refusal was told again";
    EXPECT_FALSE(keyGrabFree(probe(), "F12", capsLock)) << "a re-grab lost a combination";

    // Let go by the other program, the bare key is taken without a word...
    ungrabKey(other, "F12", 0);
    grabs->ungrab();
    grabs->grab();
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_FALSE(keyGrabFree(probe(), "F12", 0)) << "the freed combination was not taken";
    // ...and refused once more, which is news.
    grabs->ungrab();
    XSync(daemon, False);
    ASSERT_EQ(grabKey(other, "F12", 0), 0);
    grabs->grab();
    EXPECT_EQ(reports, (std::vector<std::string>{both, both}));

    grabs->ungrab();
    XSync(daemon, False);
    EXPECT_TRUE(keyGrabFree(probe(), "F12", capsLock));
    EXPECT_TRUE(keyGrabFree(probe(), "F12", numLock | capsLock));
}

TEST_F(Grabs, RefusalsNameTheTriggerAsWritten) {
    ASSERT_EQ(grabKey(other, "space", Mod4Mask | capsLock), 0);
    ASSERT_EQ(grabButton(other, 3, 0), 0);
    ASSERT_EQ(grabButton(other, 2, ControlMask), 0);
    load("trigger key Mod4 space\n"
         "trigger menu m button 3\n"
         "trigger button-down Control 2\n"
         "ignore-mask Lock\n");
    grabs->grab();
    std::sort(reports.begin(), reports.end());
    EXPECT_EQ(reports, (std::vector<std::string>{
                           refusal("button-down Control 2 alone in line 3"),
                           refusal("key Mod4 space with Lock in line 1"),
                           refusal("menu m button 3 alone in line 2"),
                       }));
    // What nobody else held is taken.
    EXPECT_FALSE(keyGrabFree(probe(), "space", Mod4Mask));
    EXPECT_FALSE(buttonGrabFree(probe(), 3, capsLock));
    EXPECT_FALSE(buttonGrabFree(probe(), 2, ControlMask | capsLock));
}

// Five triggers with four combinations each, all held elsewhere: five lines.
TEST_F(Grabs, ATriggerRefusedWholeIsToldInOneLine) {
    std::string lines = "ignore-mask Num_Lock\nignore-mask Lock\n";
    std::vector<std::string> expected;
    for (int i = 1; i <= 5; ++i) {
        const std::string key = "F" + std::to_string(i);
        ASSERT_EQ(grabKey(other, key, AnyModifier), 0);
        lines += (i % 2 ? "trigger key Mod4 " : "trigger key ") + key + "\n";
        expected.push_back(refusal("key " + std::string(i % 2 ? "Mod4 " : "") + key +
                                   " in line " + std::to_string(i + 2)));
    }
    load(lines);
    grabs->grab();
    EXPECT_EQ(reports, expected);
}

// A held button leaves every other modifier to the window manager: the
// button alone and with the ignored modifiers only, also after a click has
// been passed on.
TEST_F(Grabs, AHoldTriggerWithoutAModifierTakesOnlyItsCombinations) {
    load("trigger button-hold 3\nignore-mask Num_Lock\nignore-mask Lock\n");
    for (bool again : {false, true}) {
        SCOPED_TRACE(again ? "grabbed again" : "first grab");
        if (again) {
            grabs->ungrabButtons();
            grabs->grabButtons();
        } else {
            grabs->grab();
        }
        for (const Locks &locks : lockCombinations)
            EXPECT_FALSE(buttonGrabFree(probe(), 3, locks.mask)) << locks.name;
        for (unsigned int modifier : {Mod1Mask, Mod4Mask, ControlMask, ShiftMask})
            EXPECT_TRUE(buttonGrabFree(probe(), 3, modifier)) << "modifier " << modifier;
    }
    EXPECT_EQ(reports, std::vector<std::string>{});
    grabs->ungrab();
    XSync(daemon, False);
    for (const Locks &locks : lockCombinations)
        EXPECT_TRUE(buttonGrabFree(probe(), 3, locks.mask)) << locks.name << " kept";
}

// Which hold trigger a press starts: the one whose modifiers it carries, not
// the one without a modifier that comes first.
TEST_F(Grabs, APressStartsTheHoldOfItsOwnModifiers) {
    load("trigger button-hold 3\ntrigger menu alt button-hold Mod1 3\nignore-mask Num_Lock\n");
    grabs->grab();
    ButtonHold hold(daemon);
    const struct {
        const char *name;
        std::vector<std::string> keys;
        unsigned int locks;
        const char *menu;
    } cases[] = {
        {"alone", {}, 0, ""},
        {"with Num Lock", {}, numLock, ""},
        {"with Alt", {"Alt_L"}, 0, "alt"},
        {"with Alt and Num Lock", {"Alt_L"}, numLock, "alt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setLock(probe(), "Num_Lock", numLock, c.locks);
        for (const std::string &key : c.keys)
            pressKey(probe(), key);
        pressButton(probe(), 3);
        XEvent event;
        ASSERT_TRUE(nextEvent(ButtonPress, event));
        releaseButton(probe(), 3);
        for (const std::string &key : c.keys)
            releaseKey(probe(), key);
        ASSERT_TRUE(hold.start(event, settings));
        EXPECT_EQ(hold.trigger().menuName, c.menu);
        hold.cancel();
        XUngrabPointer(daemon, CurrentTime);
        XSync(daemon, False);
    }
}
