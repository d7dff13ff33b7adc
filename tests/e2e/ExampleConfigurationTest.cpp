// The shipped example configuration under openbox: every trigger's chord
// closes its ring while the bare key does its binding, and the README's
// Alt+Tab recipe leaves Super+Space alone. Launches are recorded by a stand-in
// shell instead of run.
#include <gtest/gtest.h>

#include "Daemon.h"

#include "config/Settings.h"
#include "wm/ModMask.h"
#include "wm/WindowManager.h"

#include "ChildProcess.h"
#include "ClientWindow.h"
#include "IconFixture.h"
#include "Input.h"
#include "Wait.h"

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>

using namespace RondureTest;

namespace {

// The example is read from the source tree, so a change to the shipped file is tested as it
// stands, with no copy here to keep in step.
const std::string example = RONDURE_SOURCE_DIR "/examples/rondurerc";

// A file that cannot be opened gives an empty text rather than an error, so callers have to notice
// the missing contents themselves.
std::string fileText(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The README's fenced block that holds the recipe, as written.
std::string readmeRecipe() {
    const std::string readme = fileText(RONDURE_SOURCE_DIR "/README.md");
    // The recipe is found by one line that it must hold; the fences are then looked for backwards
    // and forwards from there. If that line is missing, the two later searches still run: one
    // starts from the end of the text and the other finds nothing, so a single check after them is
    // enough.
    const size_t recipe = readme.find("release-activates ShowNext\n");
    const size_t open = readme.rfind("```\n", recipe);
    const size_t close = readme.find("```", recipe);
    if (recipe == std::string::npos || open == std::string::npos || close == std::string::npos)
        return "";
    // The 4 is the length of the opening fence with its newline. What is left runs up to the
    // closing fence and keeps the newline of the last line.
    return readme.substr(open + 4, close - open - 4);
}

// The example with the Alt+Tab lines that its comments offer uncommented.
std::string exampleWithItsAltTab() {
    std::string text = fileText(example);
    // Each line must match whole, with its tab and newline. A reworded comment in the example
    // therefore gives an empty text instead of a configuration with half the recipe.
    for (const char *line :
         {"#trigger menu windows key Mod1 Tab\n", "\t#order recent\n", "\t#release-activates ShowNext\n"}) {
        const size_t at = text.find(line);
        if (at == std::string::npos)
            return "";
        // Just the first # at or after the match goes; the tab before it stays as the line's
        // indentation.
        text.erase(text.find('#', at), 1);
    }
    return text;
}

// The key that holds a modifier word of the example on Xvfb's keyboard.
std::string keyOf(const std::string &modifier) {
    if (modifier == "Mod4" || modifier == "Super")
        return "Super_L";
    if (modifier == "Mod1" || modifier == "Alt")
        return "Alt_L";
    if (modifier == "Control")
        return "Control_L";
    if (modifier == "Shift")
        return "Shift_L";
    // A word not known here gives an empty name. The first test asserts that there is none before
    // it presses anything, so a new modifier in the example needs a line above.
    return "";
}

// The keys come in the order the trigger names them: "Control+Shift" gives Control_L, then
// Shift_L. A trigger without modifiers gives an empty list.
std::vector<std::string> modifierKeys(const Rondure::Trigger &trigger) {
    std::vector<std::string> keys;
    std::stringstream words(trigger.modifierName);
    for (std::string word; std::getline(words, word, '+');)
        keys.push_back(keyOf(word));
    return keys;
}

// Written without alpha, as snapshots are searched for it. The icon file gets the opaque alpha
// byte added.
const uint32_t terminalColour = 0xff2060;

// Each test gets its own X server under openbox, a scratch directory with icons and a recording
// shell, and two client windows. The daemon is not started here, since the tests differ in its
// configuration; a test calls start() or makes one itself.
class ExampleConfiguration : public ::testing::Test {
protected:
    ExampleConfiguration() : server(openboxWithoutItsKeys()) {
        icons = dir.file("icons");
        mkdir(icons.c_str(), 0755);
        writeIcon(icons + "/utilities-terminal.png", 64, 0xff000000 | terminalColour);
        // The other launchers share one green, so that the terminal's colour marks a single item
        // of the ring.
        for (const char *name : {"firefox-esr", "system-file-manager", "accessories-text-editor",
                                 "applications-utilities"})
            writeIcon(icons + "/" + name + ".png", 64, 0xff40c040);
        // The script receives the command line as its second argument and appends it as one line:
        // launching the terminal leaves "x-terminal-emulator" and a newline. Because it appends,
        // earlier launches stay in the file until a test removes it.
        shell = dir.write("shell", "#!/bin/sh\nprintf '%s\\n' \"$2\" >> " + dir.file("launched") + "\n");
        chmod(shell.c_str(), 0755);
        // Two windows are the least that switching needs: the active one and the one before it.
        // They start at x 40 and 340.
        for (int i = 0; i < 2; ++i) {
            ClientOptions options;
            options.title = options.instance = i ? "second" : "first";
            options.x = 40 + 300 * i;
            clients.push_back(std::make_unique<ClientWindow>(options));
        }
    }
    // Static, because it is called to build the first member, before the rest of the fixture
    // exists. Openbox's own bindings are switched off because a key combination that it had
    // grabbed could not be grabbed by the daemon too.
    static XServerOptions openboxWithoutItsKeys() {
        XServerOptions options;
        options.windowManager = true;
        options.windowManagerKeys = false;
        return options;
    }
    void TearDown() override {
        // There is no daemon when a test has stopped it itself, or failed before starting one.
        if (daemon)
            expectHealthyStop(*daemon);
    }
    // The configuration with its launcher icons in a directory of their own.
    void start(const std::string &configuration) {
        // The newline before "path" keeps that line apart even when the configuration does not end
        // in one. SHELL names the recording script, so a launch writes a line and starts no
        // program.
        daemon = std::make_unique<Daemon>(server, dir, configuration + "\npath " + icons + "\n",
                                          std::map<std::string, std::string>{{"SHELL", shell}});
    }
    Display *display() const { return server.display(); }
    // Until something is launched the file does not exist, and the tests rely on an empty text
    // then.
    std::string launched() const { return readFile(dir.file("launched")); }
    // The window manager answers an activation in its own time, so the property is polled rather
    // than read once.
    bool activeIs(size_t index) {
        return waitFor([&] { return activeWindow(display()) == clients[index]->id(); });
    }
    // Activates a client, then opens and closes the launchers once, so that
    // the daemon has heard of the activation before the next one.
    void activate(size_t index) {
        Rondure::WindowManager::activateWindow(display(), clients[index]->id());
        // A failed ASSERT leaves this helper but not the test that called it; the test goes on and
        // may report further failures that follow from the first.
        ASSERT_TRUE(activeIs(index));
        typeKey(display(), "space", {"Super_L"});
        ASSERT_TRUE(daemon->waitOpened());
        typeKey(display(), "Escape");
        ASSERT_TRUE(daemon->waitClosed());
    }
    // Puts the pointer on the terminal's item of the shown ring, once the
    // ring rests there.
    void pointAtTheTerminal() {
        int left, top;
        daemon->position(left, top);
        // Resting alone is not enough: the condition also waits for a picture that holds the
        // terminal's colour.
        Snapshot ring = steadyRing(display(), *daemon, [](const Snapshot &s) {
            return s.count(terminalColour) > 0;
        });
        int x0, y0, x1, y1;
        ASSERT_TRUE(ring.bounds(terminalColour, x0, y0, x1, y1)) << "no terminal in the ring";
        // The middle of the box around the coloured pixels lies on the icon wherever the ring has
        // placed it, so the test needs no knowledge of the layout.
        movePointer(display(), (x0 + x1) / 2, (y0 + y1) / 2);
        steadyRing(display(), *daemon);
    }
    // Presses the trigger's chord, or with `bare` its key or button alone.
    void fire(const Rondure::Trigger &trigger, bool bare) {
        const std::vector<std::string> modifiers = bare ? std::vector<std::string>{}
                                                        : modifierKeys(trigger);
        // An event mask of zero marks a key trigger, whose code is a keysym; otherwise the code is
        // a button number.
        if (trigger.eventMask == 0) {
            typeKey(display(), XKeysymToString(KeySym(trigger.code)), modifiers);
            return;
        }
        // clickButton() takes no modifiers, so they are held around the click and let go in
        // reverse order, as a nested chord would be.
        for (const std::string &key : modifiers)
            pressKey(display(), key);
        clickButton(display(), unsigned(trigger.code));
        for (auto key = modifiers.rbegin(); key != modifiers.rend(); ++key)
            releaseKey(display(), *key);
    }

    // The order matters: members are destroyed from the last to the first, so the daemon goes
    // before the windows, the directory and the server that it uses.
    XServer server;
    TempDir dir;
    std::string icons;
    std::string shell;
    std::vector<std::unique_ptr<ClientWindow>> clients;
    std::unique_ptr<Daemon> daemon;
};

TEST_F(ExampleConfiguration, EachTriggersChordClosesItsRingAndTheBareKeyDoesItsBinding) {
    start(fileText(example));
    // The test reads the example with the program's own parser, so a trigger added to the file is
    // tried without a change here. The modifiers are resolved against the test server's keyboard.
    Rondure::Settings settings;
    settings.configurationFile = example;
    settings.read();
    settings.resolveModifiers(Rondure::ModMask(display()));
    // These point into the lists of settings, which must not change while they are in use.
    std::vector<const Rondure::Trigger *> triggers;
    // Triggers with ignored words or a hold time that is not negative are left out: fire() makes a
    // plain press and release.
    for (const auto *list : {&settings.keyTriggers, &settings.buttonTriggers})
        for (const Rondure::Trigger &t : *list)
            if (t.ignoredWords.empty() && t.holdTime < 0)
                triggers.push_back(&t);
    // Guards against a loop that passes because it had next to nothing to try.
    ASSERT_GE(triggers.size(), 3u);
    int paired = 0;
    for (const Rondure::Trigger *trigger : triggers) {
        SCOPED_TRACE("trigger " + trigger->written);
        for (const std::string &key : modifierKeys(*trigger))
            ASSERT_NE(key, "") << "a modifier the test cannot press";
        // Tells whether the same key or button, without modifiers, is bound to Launch. Just those
        // triggers go through the second half of the loop.
        bool bound = false;
        if (trigger->eventMask == 0) {
            for (const Rondure::KeyAction &binding : settings.keyActions)
                bound = bound || (binding.keySym == trigger->code && binding.action == Rondure::Launch);
        } else {
            for (const Rondure::ButtonAction &binding : settings.buttonActions)
                bound = bound || (binding.button == trigger->code && binding.action == Rondure::Launch);
        }
        paired += bound;

        // The round before may have left the pointer on the terminal's item; each round starts
        // from the middle of the screen.
        movePointer(display(), 512, 384);
        fire(*trigger, false);
        ASSERT_TRUE(daemon->waitOpened());
        // Lets the server's clock move on, so that the closing chord is later than the opening
        // one.
        letTheClockTick(display());
        fire(*trigger, false);
        EXPECT_TRUE(daemon->waitClosed()) << "the chord did not close the ring";
        EXPECT_EQ(launched(), "");
        if (!bound)
            continue;

        // The chord has just closed the ring, so it is opened anew for the bare key.
        fire(*trigger, false);
        ASSERT_TRUE(daemon->waitOpened());
        pointAtTheTerminal();
        screenshotForReview(server, "-" + std::to_string(paired));
        fire(*trigger, true);
        EXPECT_TRUE(waitFor([&] { return launched() == "x-terminal-emulator\n"; }))
            << "the bare key did not launch: " << launched();
        EXPECT_TRUE(daemon->waitClosed());
        // The next round expects nothing launched, so this round's record has to go.
        removeTree(dir.file("launched"));
    }
    // Super+Space with "key space Launch", Super+middle with "button 2 Launch".
    EXPECT_EQ(paired, 2);
}

TEST_F(ExampleConfiguration, TheAltTabRecipeLeavesSuperSpaceToTheLaunchers) {
    const struct {
        const char *name;
        std::string configuration;
    } cases[] = {
        {"the README's recipe after the example", fileText(example) + "\n" + readmeRecipe()},
        {"the example's own lines uncommented", exampleWithItsAltTab()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // exampleWithItsAltTab() gives an empty text when a line is not found, which stops the
        // test here before a daemon starts on it.
        ASSERT_NE(c.configuration.find("menu windows key Mod1 Tab"), std::string::npos);
        start(c.configuration);
        // The order makes the second window active and the first the one before it, which is where
        // Alt+Tab must lead.
        activate(0);
        activate(1);

        // A quick tap of Super+Space shows the launchers, which stay.
        typeKey(display(), "space", {"Super_L"});
        ASSERT_TRUE(daemon->waitOpened());
        // Both keys are up again by now. The wait is expected to run out: half a second in which
        // the ring stays mapped shows that letting go of Super activated nothing.
        EXPECT_FALSE(waitFor([&] { return !daemon->mapped(); }, 0.5)) << "the ring went away";
        EXPECT_EQ(activeWindow(display()), clients[1]->id());
        EXPECT_EQ(launched(), "");
        typeKey(display(), "Escape");
        ASSERT_TRUE(daemon->waitClosed());

        // Alt+Tab switches to the window one came from.
        typeKey(display(), "Tab", {"Alt_L"});
        EXPECT_TRUE(activeIs(0));
        // The daemon is stopped once it has come to rest, so that its exit status and messages
        // speak for the whole round.
        ASSERT_TRUE(waitFor([&] { return daemon->idle(); }));
        EXPECT_EQ(daemon->stop(), 0) << daemon->err();
        EXPECT_EQ(daemon->err(), "");
        // The next round starts its own daemon, and TearDown() must not stop this one a second
        // time.
        daemon.reset();
    }
}

// A desktop of a window manager alone names no icon theme; Adwaita, where it
// is installed, gives the launchers their icons, as it does the toolkit's
// programs, and rondure -p says so.
TEST_F(ExampleConfiguration, WhereNothingNamesAThemeTheLaunchersComeFromAdwaita) {
    // One colour for each launcher, so that a picture in the ring can be told by its pixels.
    // Browser is absent on purpose: it gets no icon and must stay missing.
    const std::map<std::string, uint32_t> launchers = {
        {"Terminal", 0xd02020}, {"Files", 0x20d020}, {"Editor", 0x2020d0}, {"Tools", 0xd0d020}};
    const std::map<std::string, std::string> files = {{"Terminal", "utilities-terminal"},
                                                      {"Files", "system-file-manager"},
                                                      {"Editor", "accessories-text-editor"},
                                                      {"Tools", "applications-utilities"}};
    const std::string adwaita = dir.file("share/icons/Adwaita");
    // Runs the printing program and gives the origin for each launcher's title. The data
    // directories all lie in the scratch directory, so icon themes installed on the machine cannot
    // change the result.
    auto origins = [&] {
        ChildProcess printer({RONDURE_BINARY, "-r", example, "-p"}, {{"HOME", dir.path()},
                                                                    {"XDG_DATA_HOME", dir.file("data")},
                                                                    {"XDG_DATA_DIRS", dir.file("share")},
                                                                    {"XDG_CONFIG_HOME", dir.file("config")}});
        EXPECT_EQ(printer.wait(), 0) << printer.err();
        std::map<std::string, std::string> found;
        std::istringstream lines(printer.out());
        for (std::string line; std::getline(lines, line);) {
            const size_t tab = line.find('\t');
            // The fixture's two windows may be printed too, so other titles are passed over. From
            // "Terminal", a tab, "missing" and a tab, the tabs are at 8 and 16, and the origin is
            // the 16 - 8 - 1 = 7 characters after the first.
            if (launchers.count(line.substr(0, tab)) || line.compare(0, tab, "Browser") == 0)
                found[line.substr(0, tab)] = line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
        }
        return found;
    };
    // hicolor alone: every launcher shows the question mark.
    EXPECT_EQ(origins(), (std::map<std::string, std::string>{
                             {"Browser", "missing"}, {"Editor", "missing"}, {"Files", "missing"},
                             {"Terminal", "missing"}, {"Tools", "missing"}}));

    writeIndexTheme(adwaita, "hicolor", {{"48x48/apps", 48}});
    for (const auto &launcher : launchers)
        writePngMakingDirectories(adwaita + "/48x48/apps/" + files.at(launcher.first) + ".png", 48,
                                  0xff000000 | launcher.second);
    std::map<std::string, std::string> expected{{"Browser", "missing"}};
    for (const auto &launcher : launchers)
        expected[launcher.first] = "theme Adwaita: " + adwaita + "/48x48/apps/" + files.at(launcher.first) + ".png";
    EXPECT_EQ(origins(), expected);

    // Made directly and not by start(), which would add the fixture's icon directory; the icons
    // there would then hide where these come from.
    daemon = std::make_unique<Daemon>(server, dir, fileText(example));
    movePointer(display(), 512, 384);
    typeKey(display(), "space", {"Super_L"});
    ASSERT_TRUE(daemon->waitOpened());
    Snapshot ring = steadyRing(display(), *daemon);
    screenshotForReview(server, "");
    // Items the pointer is not on are drawn with the example's opacity of
    // 200, over the black root.
    auto dimmed = [](uint32_t rgb) {
        uint32_t result = 0;
        for (int shift : {0, 8, 16})
            result |= ((rgb >> shift & 0xff) * 200 / 255) << shift;
        return result;
    };
    // Both shades are counted, since the item under the pointer is not dimmed. The limit of 40
    // pixels leaves room for scaling and blended edges.
    for (const auto &launcher : launchers)
        EXPECT_GT(ring.count(launcher.second) + ring.count(dimmed(launcher.second)), 40) << launcher.first;
    typeKey(display(), "Escape");
    ASSERT_TRUE(daemon->waitClosed());
}

}  // namespace
