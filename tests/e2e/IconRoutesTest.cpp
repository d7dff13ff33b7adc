// Icons as a user meets them: the real daemon under openbox draws pictures
// from an icon directory, a theme named by the desktop's settings manager,
// the themes it inherits from, desktop entries and the windows' own icons,
// each fixture file in a colour of its own; rondure -p tells the same story.
#include <gtest/gtest.h>

#include "Daemon.h"

#include "ClientWindow.h"
#include "IconFixture.h"
#include "PngFixture.h"
#include "Input.h"
#include "InstanceSocket.h"
#include "Wait.h"

#include <sys/stat.h>

#include <cstdlib>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

using namespace RondureTest;

namespace {

// Differs from every fixture colour, so the background never counts as a picture.
const uint32_t rootColour = 0x303030;

// Values without alpha, as snapshots are searched for them; icons are written with 0xff000000
// added to make them opaque.
enum : uint32_t {
    red = 0xff0000, green = 0x00c000, blue = 0x0000ff, yellow = 0xffff00, magenta = 0xff00ff,
    cyan = 0x00ffff, orange = 0xff8000, olive = 0x808000,
    // Pictures that must not be drawn.
    pink = 0xff0080, lime = 0x80ff00, purple = 0x8000ff, teal = 0x008080, maroon = 0x600000,
};

// Joins icon images into one property value: _NET_WM_ICON holds its images one after another, each
// as width, height and pixels.
std::vector<unsigned long> operator+(std::vector<unsigned long> a, const std::vector<unsigned long> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The form in which window ids are printed by rondure -p, without leading zeros: 255 gives 0xff.
std::string hex(unsigned long value) {
    std::ostringstream out;
    out << "0x" << std::hex << value;
    return out.str();
}

// One line of rondure -p.
struct Printed {
    std::string title, origin, command;
    std::set<std::string> windows;
};

// getline() gives no last part when the text ends in the separator, so it is added by hand.
// "ghost", "missing" and "true", each followed by a tab, thus make four parts, the last one empty;
// without that, an item with no windows would seem to lack a field. An empty text gives no parts.
std::vector<std::string> split(const std::string &text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    if (!text.empty() && text.back() == separator)
        parts.push_back("");
    return parts;
}

std::vector<Printed> parsePrinted(const std::string &output) {
    std::vector<Printed> lines;
    for (const std::string &line : split(output, '\n')) {
        // The output ends in a newline, for which split() adds an empty last line.
        if (line.empty())
            continue;
        std::vector<std::string> fields = split(line, '\t');
        // The function returns a value, so it cannot use ASSERT; the exception fails the test
        // instead.
        if (fields.size() != 4)
            throw std::runtime_error("not four fields: " + line);
        Printed printed{fields[0], fields[1], fields[2], {}};
        // The ids go into a set, so comparisons do not depend on the order in which the windows
        // are printed.
        for (const std::string &id : split(fields[3], ' '))
            if (!id.empty())
                printed.windows.insert(id);
        lines.push_back(printed);
    }
    return lines;
}

XServerOptions withWindowManager(WindowManagerKind kind) {
    XServerOptions options;
    options.windowManager = true;
    options.windowManagerKind = kind;
    return options;
}

// Builds a small desktop of its own: a painted root, three icon themes, empty application and icon
// directories and a settings manager that names the theme Fixture. Tests add icons and windows,
// call start(), then compare what open() shows with what print() says.
class IconRoutes : public ::testing::Test {
protected:
    explicit IconRoutes(WindowManagerKind kind = WindowManagerKind::Openbox) : server(withWindowManager(kind)) {
        server.paintRoot(rootColour);
        // Every XDG directory lies in the scratch directory, so nothing installed on the machine
        // or kept by the user is found. The German locale makes a desktop entry's Name[de] win
        // over its Name.
        environment = {{"XDG_DATA_DIRS", dir.file("share")},
                       {"XDG_DATA_HOME", dir.file("home-share")},
                       {"XDG_CONFIG_HOME", dir.file("config")},
                       {"XDG_CACHE_HOME", dir.file("cache")},
                       {"LANG", "de_DE.UTF-8"}};
        // Fixture inherits from Second and then hicolor. Its scalable directory serves sizes from
        // 8 to 512, and its threshold directory those within 4 of 64, so 60 to 68.
        writeIndexTheme(share("icons/Fixture"), "Second,hicolor",
                        {{"16/apps", 16}, {"48/apps", 48}, {"scalable/apps", 48, "Scalable", 8, 512},
                         {"threshold/apps", 64, "Threshold", 0, 0, 4}});
        writeIndexTheme(share("icons/Second"), "", {{"48/apps", 48}});
        writeIndexTheme(share("icons/hicolor"), "", {{"48x48/apps", 48}});
        makeDirectories(share("applications"));
        makeDirectories(dir.file("icons"));
        // A decoy: the settings manager's theme comes first.
        writeFileMakingDirectories(dir.file("config/gtk-3.0/settings.ini"),
                                   "[Settings]\ngtk-icon-theme-name=Second\n");
        // Runs before any daemon does, so a daemon finds the theme's name at its start.
        manager = std::make_unique<SettingsManager>(server.name(), "Fixture");
    }
    ~IconRoutes() override {
        // Only the way it stops is checked here. A test that cares about the daemon's messages
        // compares them itself.
        if (daemon)
            expectHealthyStop(*daemon, Stderr::unchecked);
    }

    std::string share(const std::string &relative) const { return dir.file("share/" + relative); }
    std::string theme(const std::string &relative) const { return share("icons/" + relative); }

    // The default menu of `items` and every other application; `after`
    // the lines after it.
    void start(const std::string &items, const std::string &after = "") {
        // The items go in front of the "*" that gathers the remaining windows, and each must end
        // in a newline. The lines for F12 and Escape are what open() and close() rely on.
        daemon = std::make_unique<Daemon>(server, dir,
                                          "path " + dir.file("icons") + "\ntrigger key F12\n" +
                                              "key Escape Disappear\n" + ignored + "menu\n" + items +
                                              "*\nend\n" + after,
                                          environment);
    }
    // The title is the instance name followed by " window"; the tests look up printed items by it.
    std::unique_ptr<ClientWindow> client(const std::string &instance, const std::string &className,
                                         const std::vector<unsigned long> &icon = {}) {
        ClientOptions options;
        options.instance = instance;
        options.className = className;
        options.title = instance + " window";
        options.icon = icon;
        options.x = 600;
        options.y = 600;
        return std::make_unique<ClientWindow>(options);
    }
    // Opens the default menu with the pointer in the middle of the screen and
    // gives the ring once the opening is over. By its trigger, the opening
    // comes after every change to the desktop made before, on the daemon's
    // connection; else by a second start.
    Snapshot open(bool byTrigger = false) {
        movePointer(server.display(), 512, 384);
        if (byTrigger)
            typeKey(server.display(), "F12");
        // A second start is made just when the trigger was not used. Failure is thrown, since a
        // function that returns a snapshot cannot use ASSERT.
        if ((!byTrigger && daemon->show() != 0) || !daemon->waitOpened())
            throw std::runtime_error("the menu did not open: " + daemon->err());
        Snapshot ring = steadyRing(server.display(), *daemon);
        // The count gives each opening within a test a screenshot name of its own, beginning with
        // -1.
        screenshotForReview(server, "-" + std::to_string(++openings));
        return ring;
    }
    // Works through the Escape binding that start() writes. Waiting for the ring to go keeps the
    // next opening from meeting this one.
    void close() {
        typeKey(server.display(), "Escape");
        if (!daemon->waitClosed())
            throw std::runtime_error("the menu did not close");
    }
    // A separate process reads the daemon's own configuration in the same environment, so both
    // should choose the same icons. An empty name asks for the default menu. Anything on its error
    // output fails the test.
    std::string print(const std::string &menu = "") {
        std::vector<std::string> command{RONDURE_BINARY, "-r", daemon->configurationPath(), "-p"};
        if (!menu.empty())
            command.push_back(menu);
        ChildProcess printer(command, withHome());
        EXPECT_EQ(printer.wait(), 0) << printer.err();
        EXPECT_EQ(printer.err(), "");
        return printer.out();
    }
    // Adds HOME for the programs that a test runs directly, so that they look into the scratch
    // directory and not the user's home.
    std::map<std::string, std::string> withHome() const {
        auto all = environment;
        all["HOME"] = dir.path();
        return all;
    }

    // Destroyed from the last to the first: the daemon goes before the settings manager, and the
    // directory and server outlive both.
    XServer server;
    TempDir dir;
    std::map<std::string, std::string> environment;
    std::unique_ptr<SettingsManager> manager;
    std::unique_ptr<Daemon> daemon;
    // A configuration line that start() puts before the menu, with its newline; empty unless a
    // derived fixture sets it.
    std::string ignored;
    int openings = 0;
};

// openbox gives a window whose _NET_WM_ICON is malformed an icon of its own;
// fluxbox leaves the property as the client wrote it.
class IconRoutesUnderFluxbox : public IconRoutes {
protected:
    // Its first start greets the user in a window of its own.
    IconRoutesUnderFluxbox() : IconRoutes(WindowManagerKind::FluxboxDefaults) { ignored = "ignore-window xmessage\n"; }
};

}  // namespace

TEST_F(IconRoutes, EveryRouteDrawsItsPictureAndPrintTellsTheSame) {
    // Launchers: an icon directory, the theme with decoys at other sizes, an
    // inherited theme, hicolor's XPM, a desktop entry, and nothing at all.
    writePng(dir.file("icons/pathapp.png"), 48, 48, 0xff000000 | red);
    // The scalable picture must win for this name; the PNG files at 16 and 48 below are there to
    // be passed over.
    writeSvg(theme("Fixture/scalable/apps/themed.svg"), green);
    writePngMakingDirectories(theme("Fixture/16/apps/themed.png"), 16, 0xff000000 | pink);
    writePngMakingDirectories(theme("Fixture/48/apps/themed.png"), 48, 0xff000000 | lime);
    writePngMakingDirectories(theme("Second/48/apps/inherited.png"), 48, 0xff000000 | blue);
    writeXpm(theme("hicolor/48x48/apps/oldstyle.xpm"), 48, yellow);
    // Lies outside the icon directory and the themes, so just the full path in the desktop entry
    // leads to it.
    writeXpm(dir.file("art/scribe.xpm"), 32, magenta);
    // The printed item shows what is made of this: the title is the German name, and the command
    // loses the %F, which stands for files to open.
    writeDesktopEntry(share("applications/editor.desktop"),
                      {{"Name", "Scribe"}, {"Name[de]", "Schreiber"}, {"Icon", dir.file("art/scribe.xpm")},
                       {"Exec", "scribe --new %F"}, {"StartupWMClass", "Scribe"}});
    // A program of its own entry, whose icon is in a threshold directory.
    writeDesktopEntry(share("applications/viewer.desktop"), {{"Name", "Viewer"}, {"Icon", "viewer"}});
    // The right file is in the directory around 64; the one at 16 would show pink.
    writePngMakingDirectories(theme("Fixture/threshold/apps/viewer.png"), 64, 0xff000000 | cyan);
    writePngMakingDirectories(theme("Fixture/16/apps/viewer.png"), 16, 0xff000000 | pink);

    auto scribe = client("scribe", "Scribe");
    // The launcher is called "themed": the window must join it although its name is written with a
    // capital.
    auto themed = client("Themed", "Whatever");
    auto viewer = client("viewer", "Viewer");
    // Two windows of one class make one item, which takes the first one's picture. Purple in the
    // ring would mean that the second one's was used.
    auto owner = client("owner-1", "Owner", windowIconImage(32, 32, 0xff000000 | orange));
    auto sameClass = client("owner-2", "Owner", windowIconImage(32, 32, 0xff000000 | purple));
    // Of the sizes 16, 128 and 96, the last must be drawn. It is neither the first nor the largest
    // in the property, so taking either of those shows up as maroon or teal.
    auto sizes = client("sizes", "Sizes",
                        windowIconImage(16, 16, 0xff000000 | maroon) + windowIconImage(128, 128, 0xff000000 | teal) +
                            windowIconImage(96, 96, 0xff000000 | olive));
    start("icon pathapp true\nicon themed true\nicon inherited true\nicon oldstyle true\n"
          "icon editor.desktop\nicon ghost true\n");

    Snapshot ring = open();
    // More than 40 pixels must match, which leaves room for scaled edges; a decoy may not show a
    // single one.
    for (uint32_t drawn : {red, green, blue, yellow, magenta, cyan, orange, olive})
        EXPECT_GT(ring.count(drawn), 40) << std::hex << drawn;
    for (uint32_t decoy : {pink, lime, purple, teal, maroon})
        EXPECT_EQ(ring.count(decoy), 0) << std::hex << decoy;
    close();

    std::vector<Printed> items = parsePrinted(print());
    const std::map<std::string, std::pair<std::string, std::set<std::string>>> expected = {
        {"pathapp", {dir.file("icons/pathapp.png"), {}}},
        {"themed", {"theme Fixture: " + theme("Fixture/scalable/apps/themed.svg"), {hex(themed->id())}}},
        {"inherited", {"theme Second: " + theme("Second/48/apps/inherited.png"), {}}},
        {"oldstyle", {"theme hicolor: " + theme("hicolor/48x48/apps/oldstyle.xpm"), {}}},
        {"Schreiber", {"desktop entry editor.desktop: " + dir.file("art/scribe.xpm"), {hex(scribe->id())}}},
        {"ghost", {"missing", {}}},
        {"viewer window", {"desktop entry viewer.desktop: " + theme("Fixture/threshold/apps/viewer.png"),
                           {hex(viewer->id())}}},
        {"owner-1 window", {"window icon " + hex(owner->id()), {hex(owner->id()), hex(sameClass->id())}}},
        {"sizes window", {"window icon " + hex(sizes->id()), {hex(sizes->id())}}},
    };
    // Together with the lookup below, this catches an item too many, such as a window that did not
    // join its launcher.
    ASSERT_EQ(items.size(), expected.size());
    for (const Printed &item : items) {
        SCOPED_TRACE(item.title);
        auto want = expected.find(item.title);
        ASSERT_NE(want, expected.end());
        EXPECT_EQ(item.origin, want->second.first);
        EXPECT_EQ(item.windows, want->second.second);
    }
    // Items are printed in the menu's order, so 0, 4 and 5 are pathapp, editor.desktop and ghost.
    EXPECT_EQ(items[4].command, "scribe --new");
    EXPECT_EQ(items[0].command, "true");
    EXPECT_EQ(items[5].command, "true");
}

TEST_F(IconRoutesUnderFluxbox, MalformedWindowIconsFallToTheMissingIcon) {
    // A whole image of 32 by 32 is 2 + 1024 = 1026 values. Cut to 300, it still claims its full
    // size.
    std::vector<unsigned long> truncated = windowIconImage(32, 32, 0xff000000 | purple);
    truncated.resize(300);
    auto good = client("good", "Good", windowIconImage(32, 32, 0xff000000 | orange));
    auto cut = client("cut", "Cut", truncated);
    // Claims 2000 by 2000 pixels but brings two. They are purple, like the cut image, so one
    // colour check covers both.
    auto liar = client("liar", "Liar", {2000, 2000, 0xff8000ff, 0xff8000ff});
    // A width and height of zero: well formed in length, but with nothing to draw.
    auto empty = client("empty", "Empty", {0, 0});
    auto none = client("none", "None");
    start("");
    Snapshot ring = open();
    EXPECT_GT(ring.count(orange), 40);
    EXPECT_EQ(ring.count(purple), 0);
    close();
    std::map<std::string, std::string> origins;
    for (const Printed &item : parsePrinted(print()))
        origins[item.title] = item.origin;
    // The whole map is compared, so a malformed icon must neither remove its window from the menu
    // nor borrow the good window's picture.
    EXPECT_EQ(origins, (std::map<std::string, std::string>{{"good window", "window icon " + hex(good->id())},
                                                           {"cut window", "missing"},
                                                           {"liar window", "missing"},
                                                           {"empty window", "missing"},
                                                           {"none window", "missing"}}));
}

TEST_F(IconRoutesUnderFluxbox, AProgramInstalledWhileTheDaemonRunsShowsItsIconAtTheNextOpening) {
    // Has no icon of its own, so whatever green appears later can come just from the files
    // installed below.
    auto window = client("fresh", "Fresh");
    start("icon fresh true\n");
    Snapshot before = open();
    // Shows that the colour is absent at first; otherwise finding it afterwards would prove
    // nothing.
    EXPECT_EQ(before.count(green), 0);
    close();
    // Nothing anywhere: the window joins the launcher of its name.
    std::vector<Printed> missing = parsePrinted(print());
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].origin, "missing");
    EXPECT_EQ(missing[0].windows, std::set<std::string>{hex(window->id())});

    // As a package does it: the icon into the theme, the entry beside the others.
    writeSvg(theme("Fixture/scalable/apps/fresh.svg"), green);
    writeDesktopEntry(share("applications/fresh.desktop"), {{"Name", "Fresh"}, {"Icon", "fresh"}});
    // The daemon is neither restarted nor told to reload: a name it once failed to find has to be
    // looked up again.
    Snapshot after = open();
    EXPECT_GT(after.count(green), 40);
    close();
    std::vector<Printed> found = parsePrinted(print());
    ASSERT_EQ(found.size(), 1u);
    // The launcher is found by its icon name in the theme, so the origin names the theme and not
    // the new desktop entry.
    EXPECT_EQ(found[0].origin, "theme Fixture: " + theme("Fixture/scalable/apps/fresh.svg"));
    EXPECT_EQ(found[0].windows, std::set<std::string>{hex(window->id())});
}

TEST_F(IconRoutesUnderFluxbox, AWindowThatPublishesANewIconShowsItAtTheNextOpening) {
    auto window = client("changing", "Changing", windowIconImage(32, 32, 0xff000000 | orange));
    start("");
    Snapshot before = open();
    EXPECT_GT(before.count(orange), 40);
    close();
    // The same window changes its property, so its id stays the same and cannot tell the daemon
    // that the picture is out of date. Teal is a decoy in the first test, but here it is the
    // picture wanted.
    window->setIcon(windowIconImage(32, 32, 0xff000000 | teal));
    Snapshot after = open();
    EXPECT_GT(after.count(teal), 40);
    // The old picture must be replaced, not shown beside the new one.
    EXPECT_EQ(after.count(orange), 0);
    close();
}

TEST_F(IconRoutes, PrintingLeavesTheRunningDaemonAlone) {
    start("icon ghost true\n");
    // The inode number tells whether the socket is still the same file; one removed and made again
    // under the same name would normally have another.
    struct stat before, after;
    ASSERT_EQ(stat(daemon->socketPath().c_str(), &before), 0);
    print();
    ASSERT_EQ(stat(daemon->socketPath().c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    // Exactly one process with the daemon's command line: printing neither ended it nor left a
    // second one behind.
    EXPECT_EQ(findChildren({RONDURE_BINARY, daemon->configurationPath()}).size(), 1u);
    EXPECT_TRUE(daemon->idle());
    // It still answers.
    open();
    close();

    // Without a daemon: no socket, no daemon, a named menu, an unknown one.
    daemon->stop();
    // Without this the fixture's destructor would try to stop the daemon again.
    daemon.reset();
    // Another configuration file has a socket path of its own, so the checks below cannot be
    // misled by the first daemon's socket.
    std::string rc = dir.write("other", "menu tools\nicon ghost true\nend\n");
    ChildProcess named({RONDURE_BINARY, "-r", rc, "-p", "tools"}, withHome());
    EXPECT_EQ(named.wait(), 0) << named.err();
    // The line ends in a tab because the field for windows is there even when it is empty.
    EXPECT_EQ(named.out(), "ghost\tmissing\ttrue\t\n");
    ChildProcess unknown({RONDURE_BINARY, "-r", rc, "-p", "nothing"}, withHome());
    // An exit status keeps eight bits, so -1 arrives as 255.
    EXPECT_EQ(unknown.wait(), 255);
    EXPECT_EQ(unknown.err(), "unknown menu \"nothing\"\n");
    struct stat socket;
    // A failing stat() is the wanted result: printing has made no socket for this configuration.
    EXPECT_NE(stat(instanceSocket(rc, server.name()).c_str(), &socket), 0);
    EXPECT_TRUE(findChildren({RONDURE_BINARY, rc}).empty());
}

TEST_F(IconRoutes, APrintedTitleEndsOnAWholeCharacter) {
    // 200,000 euro signs of three bytes: the 4096 bytes read end one byte
    // into a character.
    std::string euros;
    // Each round adds the three UTF-8 bytes of one euro sign, 600,000 bytes in all.
    for (int i = 0; i < 200000; ++i)
        euros += "\xe2\x82\xac";
    ClientOptions options;
    options.instance = "long";
    options.title = euros;
    ClientWindow window(options);
    // The printing program works without a daemon, so none is started; the menu holds just the
    // open windows.
    std::string rc = dir.write("other", "menu\n*\nend\n");
    ChildProcess printer({RONDURE_BINARY, "-r", rc, "-p"}, withHome());
    ASSERT_EQ(printer.wait(), 0) << printer.err();
    std::vector<Printed> items = parsePrinted(printer.out());
    ASSERT_EQ(items.size(), 1u);
    // Compared whole, reported by size: the title is long.
    const std::string &title = items[0].title;
    // 4096 bytes hold 1365 whole characters, which are 4095 bytes, and one byte of the next. That
    // last byte has to be dropped.
    EXPECT_TRUE(title == euros.substr(0, 1365 * 3)) << title.size() << " bytes printed";
}

TEST_F(IconRoutes, TheDesktopsThemeIsFollowedWithoutAReload) {
    writeIndexTheme(theme("Third"), "", {{"48/apps", 48}});
    // The same icon name has another colour in each theme, so the colour in the ring tells which
    // theme was used.
    writePngMakingDirectories(theme("Fixture/48/apps/switch.png"), 48, 0xff000000 | green);
    writePngMakingDirectories(theme("Third/48/apps/switch.png"), 48, 0xff000000 | blue);
    writePngMakingDirectories(theme("Second/48/apps/switch.png"), 48, 0xff000000 | yellow);
    start("icon switch true\n");
    auto shown = [&] {
        // Opened by the trigger, because the change of theme reaches the daemon over its X
        // connection and must be handled before the key press that follows it.
        Snapshot ring = open(true);
        close();
        // All colours found are returned, not the first one, so a picture left over from the theme
        // before would fail the comparison.
        std::vector<uint32_t> colours;
        for (uint32_t colour : {green, blue, yellow})
            if (ring.count(colour) > 40)
                colours.push_back(colour);
        return colours;
    };
    EXPECT_EQ(shown(), std::vector<uint32_t>{green});
    // The user picks another theme.
    manager->publish("Third", std::nullopt);
    EXPECT_EQ(shown(), std::vector<uint32_t>{blue});
    // Another manager takes over, then goes away: settings.ini names one.
    auto successor = std::make_unique<SettingsManager>(server.name(), "Fixture");
    EXPECT_EQ(shown(), std::vector<uint32_t>{green});
    successor.reset();
    // The first manager does not get its role back when the second one goes. The theme then comes
    // from settings.ini, which names Second, whose picture is yellow.
    EXPECT_EQ(shown(), std::vector<uint32_t>{yellow});
    // The fixture's destructor does not check the messages, so the test does: following the theme
    // must not print any.
    EXPECT_EQ(daemon->err(), "");
}

// Windows whose WM_CLASS holds an instance name only, or nothing at all: each
// shows, with its own picture or the missing one, and none takes another's.
// (openbox would give the windows without a picture one of its own.)
TEST_F(IconRoutesUnderFluxbox, WindowsWithoutAFullClassShowEachWithItsOwnPicture) {
    // The class name is empty in both windows. If the daemon grouped them by class alone, they
    // would fall into one item and one picture would be lost.
    auto redWindow = client("redapp", "", windowIconImage(32, 32, 0xff000000 | red));
    auto blueWindow = client("blueapp", "", windowIconImage(32, 32, 0xff000000 | blue));
    std::vector<std::unique_ptr<ClientWindow>> classless;
    for (const std::vector<unsigned long> &icon : {windowIconImage(32, 32, 0xff000000 | orange),
                                                   std::vector<unsigned long>{}, std::vector<unsigned long>{}}) {
        // These windows set no WM_CLASS at all. The number of windows made so far gives each a
        // title of its own, from "classless 0" to "classless 2".
        ClientOptions options;
        options.classHint = false;
        options.title = "classless " + std::to_string(classless.size());
        options.icon = icon;
        options.x = options.y = 600;
        classless.push_back(std::make_unique<ClientWindow>(options));
    }
    // The default menu's "*" makes one item for each application, as the two Owner windows show in
    // the first test, while "**" gives each window its own. With no class to share, both menus
    // must come out the same.
    start("", "menu each\n**\nend\n");
    Snapshot ring = open();
    for (uint32_t drawn : {red, blue, orange})
        EXPECT_GT(ring.count(drawn), 40) << std::hex << drawn;
    close();

    const std::map<std::string, std::pair<std::string, std::string>> expected = {
        {"redapp window", {"window icon " + hex(redWindow->id()), hex(redWindow->id())}},
        {"blueapp window", {"window icon " + hex(blueWindow->id()), hex(blueWindow->id())}},
        {"classless 0", {"window icon " + hex(classless[0]->id()), hex(classless[0]->id())}},
        {"classless 1", {"missing", hex(classless[1]->id())}},
        {"classless 2", {"missing", hex(classless[2]->id())}},
    };
    // The empty name stands for the default menu.
    for (const std::string menu : {"", "each"}) {
        SCOPED_TRACE("menu \"" + menu + "\"");
        std::map<std::string, std::pair<std::string, std::string>> printed;
        for (const Printed &item : parsePrinted(print(menu))) {
            // Checked first, because the next line reads the first id, which an empty set does not
            // have. More than one id would mean that windows were merged.
            ASSERT_EQ(item.windows.size(), 1u) << item.title;
            printed[item.title] = {item.origin, *item.windows.begin()};
        }
        // Comparing whole maps also catches a window left out and one that shows a picture
        // belonging to another.
        EXPECT_EQ(printed, expected);
    }
}
