// The key or button that opened a menu closes it when pressed again, unless
// a binding inside the menu takes a trigger without modifiers; chords of
// several modifiers; under openbox, input through XTest.
#include <gtest/gtest.h>

#include "Daemon.h"

#include "Input.h"
#include "Wait.h"

#include <sys/stat.h>

using namespace RondureTest;

namespace {

// Runs one daemon at a time on a server and directory shared by the whole test. Every case calls
// start() with its own trigger lines, then stops and resets the daemon and, where something was
// launched, removes the "launched" file, so that the next case starts clean.
class ClosingTrigger : public ::testing::Test {
protected:
    ClosingTrigger() : server(XServerOptions{true}) {
        // Ends in a slash, so an icon's file name can be appended as it is.
        icons = dir.path() + "/icons/";
        mkdir(icons.c_str(), 0755);
        for (const char *name : {"red", "green", "blue", "yellow"})
            writeIcon(icons + name + ".png", 64, 0xff00ff00);
    }
    // The given lines go ahead of the menu block. Every icon's command appends its own name to
    // "launched", so the file tells whether an item was launched and which. Reset the old daemon
    // before calling this again: the new one is constructed before the assignment would destroy
    // the old.
    void start(const std::string &lines) {
        std::string menu = "menu\n";
        for (const char *name : {"red", "green", "blue", "yellow"})
            menu += std::string("icon ") + name + " \"echo " + name + " >> " +
                    dir.file("launched") + "\"\n";
        daemon = std::make_unique<Daemon>(server, dir, "path " + icons + "\n" + lines + "\n" +
                                                          menu + "end\n");
    }
    // The command runs in another process, hence the wait. When it runs out, the text is still
    // empty and is returned so, which leaves the verdict to the caller.
    std::string launched() const {
        std::string text;
        waitFor([&] {
            // The shell creates the file before echo writes to it, so an empty file counts as not
            // launched yet.
            text = readFile(dir.file("launched"));
            return !text.empty();
        });
        return text;
    }
    // A test that ran to its end has already reset the daemon; one is left here when an ASSERT
    // returned early.
    void TearDown() override {
        if (daemon)
            expectHealthyStop(*daemon);
    }
    Display *display() const { return server.display(); }

    // Members are destroyed in reverse order: the daemon goes before the directory and the server
    // it was given.
    XServer server;
    TempDir dir;
    std::string icons;
    std::unique_ptr<Daemon> daemon;
};

TEST_F(ClosingTrigger, KeyTriggerClosesWithOrWithoutAKeyboardGrab) {
    // Without bindings the menu takes no keyboard grab and the key would
    // go to the focused window; with one it takes it.
    for (const char *bindings : {"", "key Escape Disappear\n", "fitts 1\n"}) {
        SCOPED_TRACE(bindings);
        start(std::string("trigger key Control F12\nbutton 1 Launch\n") + bindings);
        movePointer(display(), 500, 400);
        // The second round shows that closing by the trigger leaves it able to open the menu
        // again.
        for (int round = 0; round < 2; ++round) {
            typeKey(display(), "F12", {"Control_L"});
            ASSERT_TRUE(daemon->waitOpened());
            letTheClockTick(display());
            typeKey(display(), "F12", {"Control_L"});
            EXPECT_TRUE(daemon->waitClosed()) << "round " << round;
        }
        // Only with the trigger's modifier.
        typeKey(display(), "F12", {"Control_L"});
        ASSERT_TRUE(daemon->waitOpened());
        typeKey(display(), "F12");
        typeKey(display(), "F11", {"Control_L"});
        clickButton(display(), 1);
        // The click closes the menu too, so this alone would not show that F12 without Control and
        // Control+F11 left it open; the launched item does.
        EXPECT_TRUE(daemon->waitClosed());
        EXPECT_NE(launched(), "") << "the menu was closed before the click";
        EXPECT_EQ(daemon->stop(), 0);
        daemon.reset();
        // The commands append: a file left over would satisfy launched() at once in the next case.
        removeTree(dir.file("launched"));
    }
}

TEST_F(ClosingTrigger, ButtonTriggerClosesOnItsOwnPressOrRelease) {
    for (const char *kind : {"button", "button-down"}) {
        SCOPED_TRACE(kind);
        // No button is bound inside the menu, so nothing there takes button 3 from the trigger.
        start(std::string("trigger ") + kind + " 3\nkey Escape Disappear\n");
        movePointer(display(), 500, 400);
        clickButton(display(), 3);
        ASSERT_TRUE(daemon->waitOpened());
        // Another button leaves it open.
        clickButton(display(), 2);
        // Had button 2 closed the menu, this click would open it afresh instead of closing it.
        clickButton(display(), 3);
        EXPECT_TRUE(daemon->waitClosed());
        // Read once, since launched() would sit out its whole wait for a file that should not
        // come.
        EXPECT_EQ(readFile(dir.file("launched")), "");
        EXPECT_EQ(daemon->stop(), 0);
        daemon.reset();
    }
}

TEST_F(ClosingTrigger, ABindingInsideTheMenuWins) {
    const struct {
        const char *lines;
        // Picks the input for both presses, the opening one and the one the binding takes.
        bool byKey;
    } cases[] = {
        {"trigger key F12\nkey F12 Launch\n", true},
        // In the dead zone the nearest icon takes the action.
        {"trigger button 3\nbutton 3 Launch\ncentre NearestIcon\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines);
        start(c.lines);
        movePointer(display(), 500, 400);
        if (c.byKey) {
            typeKey(display(), "F12");
        } else {
            clickButton(display(), 3);
        }
        ASSERT_TRUE(daemon->waitOpened());
        letTheClockTick(display());
        if (c.byKey)
            typeKey(display(), "F12");
        else
            clickButton(display(), 3);
        EXPECT_NE(launched(), "") << "the binding did not act";
        EXPECT_TRUE(daemon->waitClosed());
        EXPECT_EQ(daemon->stop(), 0);
        daemon.reset();
        removeTree(dir.file("launched"));
    }
}

// Openbox binds Alt+Tab and Alt+Shift+Tab itself unless told not to.
TEST(SeveralModifiers, AltShiftTabOpensItsOwnMenuAndClosesIt) {
    XServerOptions options;
    options.windowManager = true;
    options.windowManagerKeys = false;
    XServer server(options);
    Display *display = server.display();
    TempDir dir;
    std::string icons = dir.file("icons");
    mkdir(icons.c_str(), 0755);
    writeIcon(icons + "/a.png", 64, 0xff00ff00);
    // Both menus show the same icon and differ only in the word echoed, which is how the file
    // tells them apart.
    auto item = [&](const char *word) {
        return std::string("icon a \"echo ") + word + " >> " + dir.file("launched") + "\"\n";
    };
    // Alt+Tab first: the press of the whole chord still finds its own.
    Daemon daemon(server, dir,
                  "path " + icons + "\ntrigger menu plain key Mod1 Tab\n"
                  "trigger menu shifted key Mod1+Shift Tab\nbutton 1 Launch\n"
                  "menu plain\n" + item("plain") + "end\nmenu shifted\n" + item("shifted") +
                  "end\n");
    movePointer(display, 500, 400);
    // The two modifiers are listed in both orders, with the plain chord between them, so each case
    // expects another menu than the one before.
    const struct {
        std::vector<std::string> modifiers;
        const char *menu;
    } cases[] = {
        {{"Alt_L", "Shift_L"}, "shifted\n"},
        {{"Alt_L"}, "plain\n"},
        {{"Shift_L", "Alt_L"}, "shifted\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.menu);
        typeKey(display, "Tab", c.modifiers);
        ASSERT_TRUE(daemon.waitOpened());
        // The item under the pointer names its menu.
        clickButton(display, 1);
        EXPECT_TRUE(waitFor([&] { return readFile(dir.file("launched")) == c.menu; }))
            << readFile(dir.file("launched"));
        ASSERT_TRUE(daemon.waitClosed());
        removeTree(dir.file("launched"));
    }
    // Its chord closes its ring; Shift+Tab alone opens nothing.
    typeKey(display, "Tab", {"Alt_L", "Shift_L"});
    ASSERT_TRUE(daemon.waitOpened());
    letTheClockTick(display);
    typeKey(display, "Tab", {"Alt_L", "Shift_L"});
    EXPECT_TRUE(daemon.waitClosed());
    typeKey(display, "Tab", {"Shift_L"});
    // Nothing signals that a menu stays shut, so the wait is kept short; it has to run out for the
    // test to pass.
    EXPECT_FALSE(daemon.waitOpened(0.3));
    EXPECT_EQ(daemon.stop(), 0);
    // Read after the stop, so that messages written while shutting down count as well.
    EXPECT_EQ(daemon.err(), "");
}

}  // namespace
