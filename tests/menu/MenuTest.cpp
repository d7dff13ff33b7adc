// The menu model against openbox with real client windows: merging windows
// with launchers, pruning and padding, the window actions and their cursors,
// commands with "$WID", menu switches, and memory over many openings.
#include <gtest/gtest.h>

#include "config/Settings.h"
#include "icons/Icon.h"
#include "menu/Menu.h"
#include "menu/MenuStore.h"
#include "wm/WindowModel.h"

#include "ChildProcess.h"
#include "ClientWindow.h"
#include "Connection.h"
#include "PngFixture.h"
#include "TempDir.h"
#include "Wait.h"
#include "XServer.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>
#include <vector>

using namespace Rondure;
using RondureTest::ClientOptions;
using RondureTest::ClientWindow;
using RondureTest::TempDir;
using RondureTest::waitFor;

namespace {

// Exercises a Menu with client windows that a window manager really manages on an X server of the
// fixture's own. The fixture writes small PNG icons, and configure() turns a configuration text
// into settings, a menu store, a window model and a menu. A test then opens client windows, calls
// make() with a menu name, which gathers the windows anew, and reads the resulting items. Actions
// work on selectedItem, so tests set that after make() and before execute(), changeMenu() or
// getItemTitle(). Since the window manager works asynchronously, tests wait for its client list or
// for a visible effect before they go on.
ClientOptions client(const std::string &instance, const std::string &title = "client",
                     const std::string &className = "Client") {
    ClientOptions options;
    options.instance = instance;
    options.title = title;
    options.className = className;
    return options;
}

// Asks the root window for the window manager's idea of the active window. The result stays 0 when
// the property is absent, has another type or holds no value, so a polling test simply tries
// again.
Window activeWindow(Display *display) {
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char *data = nullptr;
    Window result = 0;
    // Xlib hands out 32-bit property items as an array of unsigned long, even where long has 64
    // bits. That is why the value is read through that type and not as a 32-bit integer.
    if (XGetWindowProperty(display, DefaultRootWindow(display),
                           XInternAtom(display, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &remaining, &data) == Success &&
        data && count == 1)
        result = *reinterpret_cast<unsigned long *>(data);
    // Xlib may allocate a buffer even for an empty property, so freeing depends on the pointer and
    // not on the count or on whether a value was taken.
    if (data)
        XFree(data);
    return result;
}

class MenuModel : public ::testing::Test {
protected:
    // Creates the icon directory before writing into it. Names used by the tests without a file
    // here, such as "unknown" or "ghost", are the ones that end up with the missing icon.
    MenuModel() {
        icons = dir.file("icons");
        mkdir(icons.c_str(), 0755);
        for (const char *name : {"browser", "terminal", "editor", "broken-not"})
            RondureTest::writePng(icons + "/" + name + ".png", 4, 4, 0xff336699);
    }

    // Loads `content` after a "path" line for the icon directory and
    // makes the menus and the menu model on a connection of their own.
    void configure(const std::string &content) {
        // The icon path goes in front of the content, so a test's configuration can name icons
        // without knowing the temporary directory.
        settings.configurationFile = dir.write("rondurerc", "path " + icons + "\n" + content);
        // A test may call configure() more than once. The menu works on the store, so it goes
        // first, and both are gone before the connection is replaced. The new objects are then
        // built in the opposite direction, each from those made before it.
        menu.reset();
        store.reset();
        connection = std::make_unique<RondureTest::Connection>();
        settings.load(*connection);
        store = std::make_unique<MenuStore>(settings);
        windowModel = std::make_unique<QueriedWindows>(*connection);
        menu.reset(new Menu(*connection, settings, *store, *windowModel));
    }

    // Copies the item pointers, so a list taken before a later make() can be compared with the new
    // one by identity: equal lists mean the same MenuItem objects in the same order. It needs a
    // successful make() first, since menu->items is null after a failed one.
    std::vector<MenuItem *> items() const {
        return std::vector<MenuItem *>(menu->items->begin(), menu->items->end());
    }
    // Keeps the order of the item's windows, so comparing the result with a list of ids also
    // checks the order in which windows joined the item.
    static std::vector<unsigned long> windowsOf(const MenuItem *item) {
        std::vector<unsigned long> ids;
        for (const WindowInfo &info : item->windows)
            ids.push_back(info.window);
        return ids;
    }
    // The item whose windows include `window`, or null.
    MenuItem *itemOf(Window window) const {
        for (MenuItem *item : items())
            for (const WindowInfo &info : item->windows)
                if (info.window == window)
                    return item;
        return nullptr;
    }
    // Waits for the command to exit before reading, so the file is complete. The checks are EXPECT
    // and not ASSERT because a function that returns a value cannot use the fatal kind.
    std::string runAndRead(const std::string &command, const std::string &file) {
        pid_t pid = menu->run(command);
        EXPECT_GT(pid, 0);
        EXPECT_EQ(RondureTest::waitForExit(pid, 10), 0) << command;
        return RondureTest::readFile(file);
    }

    // Declared first so that the X server runs before any other member is made and, as members are
    // destroyed in reverse, outlives the menu, the window model and the connection that talk to
    // it.
    RondureTest::XServer server{[] {
        RondureTest::XServerOptions options;
        options.windowManager = true;
        return options;
    }()};
    TempDir dir;
    std::string icons;
    Settings settings;
    std::unique_ptr<RondureTest::Connection> connection;
    std::unique_ptr<MenuStore> store;
    std::unique_ptr<QueriedWindows> windowModel;
    std::unique_ptr<Menu> menu;
};

using Ids = std::vector<unsigned long>;

}  // namespace

TEST_F(MenuModel, WindowsJoinTheLauncherOfTheirIconAndStickyLaunchersStay) {
    configure("menu\nicon browser\nicon terminal\nend\n");
    // The "unknown" window is opened between the two browser windows. It matches no launcher and
    // the menu has no "*", so it appears nowhere, and the browser launcher lists its two windows
    // in the order they were opened.
    ClientWindow first(client("browser")), other(client("unknown")), second(client("browser"));
    ASSERT_TRUE(menu->make(""));
    auto list = items();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->title, "browser");
    EXPECT_EQ(windowsOf(list[0]), (Ids{first.id(), second.id()}));
    EXPECT_EQ(list[1]->title, "terminal");
    EXPECT_TRUE(list[1]->windows.empty());
    EXPECT_EQ(list[0]->icon, store->iconMap.getIconByName("browser"));
    // A failed make() clears menu->items instead of leaving the previous menu in place, so callers
    // have to check the result before they touch the items.
    EXPECT_FALSE(menu->make("no such menu"));
    EXPECT_EQ(menu->items, nullptr);
}

TEST_F(MenuModel, WindowLookupOrderIsTitleThenClassThenInstance) {
    configure("alias title *Report* editor\n"
              "alias class Term terminal\n"
              "menu\nicon browser\nicon terminal\nicon editor\nend\n");
    // Each window's instance alone would send it to the browser launcher.
    ClientWindow byTitle(client("browser", "Monthly Report - draft", "Term"));
    ClientWindow byClass(client("browser", "shell", "Term"));
    // The class here is "term" while the alias names "Term". The comparison is case-sensitive, so
    // neither title nor class matches and the instance "browser" decides.
    ClientWindow byInstance(client("browser", "home", "term"));
    ASSERT_TRUE(menu->make(""));
    auto list = items();
    ASSERT_EQ(list.size(), 3u);
    // The first window matches both the title alias and the class alias, and the title wins: it
    // lands on the editor, not on the terminal. The second has a plain title, so its class takes
    // it to the terminal.
    EXPECT_EQ(windowsOf(list[0]), (Ids{byInstance.id()}));
    EXPECT_EQ(windowsOf(list[1]), (Ids{byClass.id()}));
    EXPECT_EQ(windowsOf(list[2]), (Ids{byTitle.id()}));
}

TEST_F(MenuModel, IncludedWindowItemsComeAndGoWithTheirWindows) {
    configure("menu\nicon browser\n*\nend\n");
    ClientWindow browser(client("browser"));
    auto other = std::make_unique<ClientWindow>(client("unknown"));
    ClientWindow otherTwo(client("unknown"));
    ClientWindow editor(client("editor"));
    ASSERT_TRUE(menu->make(""));
    auto list = items();
    // Three items: the browser launcher with its own window, one item shared by both "unknown"
    // windows, and one for the editor window. With a single "*", windows of the same icon share an
    // item.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(windowsOf(list[1]), (Ids{other->id(), otherTwo.id()}));
    EXPECT_FALSE(list[1]->sticky);
    EXPECT_TRUE(list[1]->command.empty());
    EXPECT_EQ(list[1]->icon, store->iconMap.getIconByName("unknown"));
    EXPECT_EQ(list[1]->icon->getUnscaled().getWidth(), 128);  // the missing icon
    EXPECT_EQ(windowsOf(list[2]), (Ids{editor.id()}));

    // Items made for windows keep their place while they have windows.
    other.reset();
    // The menu sees what the window manager lists, so the next make() has to wait until the closed
    // window has left that list: four windows were opened, three remain.
    ASSERT_TRUE(waitFor([&] { return RondureTest::clientList(server.display()).size() == 3; }));
    ASSERT_TRUE(menu->make(""));
    EXPECT_EQ(items(), list);
    EXPECT_EQ(windowsOf(list[1]), (Ids{otherTwo.id()}));

    // This was the last window of the shared item. The item is not sticky, so the next make()
    // drops it, while the browser launcher would stay even without windows. list[1] is not used
    // after that point.
    otherTwo.destroy();
    ASSERT_TRUE(waitFor([&] { return RondureTest::clientList(server.display()).size() == 2; }));
    ASSERT_TRUE(menu->make(""));
    EXPECT_EQ(items(), (std::vector<MenuItem *>{list[0], list[2]}));
}

TEST_F(MenuModel, WindowsOfASharedIconJoinTheLaterLauncher) {
    // The alias makes both launchers resolve to one and the same Icon object. Windows are matched
    // by icon, so this window fits both launchers, and the one further down in the menu gets it.
    configure("alias web browser\nmenu\nicon browser\nicon web\nend\n");
    ClientWindow browser(client("browser"));
    ASSERT_TRUE(menu->make(""));
    auto list = items();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->icon, list[1]->icon);
    EXPECT_TRUE(list[0]->windows.empty());
    EXPECT_EQ(windowsOf(list[1]), (Ids{browser.id()}));
}

// A window without WM_CLASS names no program: it is shown, apart from the
// launcher its title might suggest.
TEST_F(MenuModel, IgnoredWindowsAndDocksAreNeverShownHintlessWindowsApart) {
    configure("ignore-window browser\nmenu\nicon browser\nicon terminal\n*\nend\n");
    ClientWindow ignored(client("browser"));
    ClientOptions dock = client("terminal");
    dock.type = "_NET_WM_WINDOW_TYPE_DOCK";
    ClientWindow docked(dock);
    ClientOptions hintless = client("terminal");
    hintless.classHint = false;
    ClientWindow noHint(hintless);
    ClientOptions normalType = client("terminal");
    normalType.type = "_NET_WM_WINDOW_TYPE_NORMAL";
    // A window on another desktop number is still shown, and the number is carried along in its
    // WindowInfo.
    normalType.desktop = 2;
    ClientWindow shown(normalType);
    ASSERT_TRUE(menu->make(""));
    auto list = items();
    // Four windows, but three items. The ignored window leaves the browser launcher empty, the
    // dock is dropped although its instance fits the terminal launcher, the normal window joins
    // that launcher, and the window without a class hint gets an item made by "*".
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(list[0]->windows.empty());
    ASSERT_EQ(windowsOf(list[1]), (Ids{shown.id()}));
    EXPECT_EQ(list[1]->windows[0].desktop, 2);
    EXPECT_EQ(windowsOf(list[2]), (Ids{noHint.id()}));
}

TEST_F(MenuModel, SkipTaskbarLeavesWindowsThatAskOutOfWindowMenusOnly) {
    ClientOptions taskbar = client("skipper"), pager = client("skipper"),
                  above = client("stayer"), launched = client("browser");
    taskbar.states = {"_NET_WM_STATE_SKIP_TASKBAR"};
    pager.states = {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_PAGER"};
    above.states = {"_NET_WM_STATE_ABOVE"};
    launched.states = {"_NET_WM_STATE_SKIP_TASKBAR"};
    ClientWindow plain(client("stayer")), skipsTaskbar(taskbar), skipsPager(pager),
        onTop(above), browser(launched);
    // The windows are opened once and used in all three rounds, so the list must hold all five
    // before the first menu is built.
    ASSERT_TRUE(waitFor([&] { return RondureTest::clientList(server.display()).size() == 5; }));
    const Ids all{plain.id(), skipsTaskbar.id(), skipsPager.id(), onTop.id(), browser.id()};
    // Asking to be left out of the pager counts like asking to be left out of the taskbar, so both
    // "skipper" windows go. Being kept above other windows does not count, so onTop stays next to
    // plain.
    const Ids kept{plain.id(), onTop.id()};
    const std::string menus = "menu\nicon browser\n*\nend\nmenu windows\n**\nend\n"
                              "menu launchers\nicon browser\nend\n";
    // The empty directive stands for the default, which must behave like "skip-taskbar 0".
    for (const char *directive : {"", "skip-taskbar 0\n", "skip-taskbar 1\n"}) {
        SCOPED_TRACE(directive);
        const bool skipping = std::string(directive) == "skip-taskbar 1\n";
        configure(directive + menus);
        EXPECT_EQ(settings.skipTaskbar, skipping);

        // Collects the windows of all items of a menu. "*" groups windows by icon and "**" does
        // not, so the order differs between the menus; sorting lets one expected list serve for
        // both.
        auto shownIn = [&](const char *name) {
            EXPECT_TRUE(menu->make(name));
            Ids shown;
            for (MenuItem *item : items())
                for (unsigned long w : windowsOf(item))
                    shown.push_back(w);
            std::sort(shown.begin(), shown.end());
            return shown;
        };
        Ids expected = skipping ? kept : all;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shownIn(""), expected);
        EXPECT_EQ(shownIn("windows"), expected);
        // A menu without "*" is no window switcher: its launcher still
        // knows the window it started.
        EXPECT_EQ(shownIn("launchers"), (Ids{browser.id()}));
    }
}

TEST_F(MenuModel, OneItemPerWindowPutsTheLastChosenFirst) {
    configure("menu\nicon browser\n**\nend\n");
    ClientWindow first(client("browser")), second(client("browser")), third(client("other"));
    ASSERT_TRUE(menu->make(""));
    auto list = items();
    // The launcher and one item for each of the three windows. With "**" a window gets its own
    // item even where a launcher has the same icon, so the browser launcher stays empty.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_TRUE(list[0]->windows.empty());
    EXPECT_EQ(windowsOf(list[1]), (Ids{first.id()}));
    EXPECT_EQ(windowsOf(list[2]), (Ids{second.id()}));
    EXPECT_EQ(windowsOf(list[3]), (Ids{third.id()}));

    // Setting selectedItem stands for the user's choice. The next make() moves that item to the
    // front and leaves the others in their order: 0, 1, 2, 3 becomes 2, 0, 1, 3.
    menu->selectedItem = list[2];
    ASSERT_TRUE(menu->make(""));
    EXPECT_EQ(items(), (std::vector<MenuItem *>{list[2], list[0], list[1], list[3]}));
    EXPECT_EQ(windowsOf(list[2]), (Ids{second.id()}));

    // The chosen item loses its window: it goes, and so does the selection.
    menu->selectedItem = list[3];
    // The selected item is about to be dropped, so make() must also clear selectedItem; otherwise
    // it would point to an item that is no longer in the menu.
    third.destroy();
    ASSERT_TRUE(waitFor([&] { return RondureTest::clientList(server.display()).size() == 2; }));
    ASSERT_TRUE(menu->make(""));
    EXPECT_EQ(items(), (std::vector<MenuItem *>{list[2], list[0], list[1]}));
    EXPECT_EQ(menu->selectedItem, nullptr);
}

TEST_F(MenuModel, ShortMenusArePaddedWithFillers) {
    configure("minimum-number 8\nmenu\nicon browser\nicon terminal\nicon editor\nend\n"
              "menu long\n"
              "icon a\nicon b\nicon c\nicon d\nicon e\nicon f\nicon g\nicon h\nicon i\nicon j\nend\n");
    ASSERT_TRUE(menu->make(""));
    auto list = items();
    ASSERT_EQ(list.size(), 8u);
    // Three launchers and a minimum of eight leave five fillers, at indices 3 to 7. They are
    // recognised by their icon of one pixel and by not being sticky.
    for (size_t i = 3; i < 8; ++i) {
        EXPECT_FALSE(list[i]->sticky);
        EXPECT_EQ(list[i]->icon->getUnscaled().getWidth(), 1);
    }
    // Fillers of the last build go; new ones take their places.
    ASSERT_TRUE(menu->make(""));
    EXPECT_EQ(items().size(), 8u);
    // A window without an instance name shows the question mark on an item
    // of its own, not the empty filler that is kept under the empty name.
    {
        configure("minimum-number 8\nmenu\nicon browser\n*\nend\n");
        // This build comes before the window exists, so fillers are already kept under the empty
        // name when a window with an empty instance name turns up. The window must not be matched
        // to one of them.
        ASSERT_TRUE(menu->make(""));
        ClientWindow nameless(client("", "no name", "Nameless"));
        ASSERT_TRUE(menu->make(""));
        auto padded = items();
        ASSERT_EQ(padded.size(), 8u);
        EXPECT_EQ(windowsOf(padded[1]), (Ids{nameless.id()}));
        EXPECT_EQ(padded[1]->icon->getUnscaled().getWidth(), 128);  // the missing icon
        for (size_t i = 2; i < 8; ++i)
            EXPECT_TRUE(padded[i]->windows.empty()) << "filler " << i;
    }
    configure("minimum-number 8\nmenu\nicon browser\nicon terminal\nicon editor\nend\n"
              "menu long\n"
              "icon a\nicon b\nicon c\nicon d\nicon e\nicon f\nicon g\nicon h\nicon i\nicon j\nend\n");
    // Ten launchers exceed the minimum of eight, so nothing is added and nothing is cut off.
    ASSERT_TRUE(menu->make("long"));
    EXPECT_EQ(items().size(), 10u);
}

TEST_F(MenuModel, ShowNextCyclesAcrossOpenings) {
    configure("menu\nicon browser\nend\n");
    ClientWindow first(client("browser")), second(client("browser"));
    // The cursor belongs to the item and survives make(). Three openings give first, second and,
    // after wrapping round, first again.
    for (Window expected : {first.id(), second.id(), first.id()}) {
        ASSERT_TRUE(menu->make(""));
        menu->selectedItem = items()[0];
        menu->execute(ShowNext);
        EXPECT_TRUE(waitFor([&] { return activeWindow(server.display()) == expected; }))
            << "active " << activeWindow(server.display()) << ", expected " << expected;
    }
    ASSERT_TRUE(menu->make(""));
    menu->selectedItem = items()[0];
    // The last ShowNext left the cursor on the first window, so going back wraps round to the
    // second one.
    menu->execute(ShowPrevious);
    EXPECT_TRUE(waitFor([&] { return activeWindow(server.display()) == second.id(); }));
}

TEST_F(MenuModel, HideAndCloseAdvanceTheCursorFirst) {
    configure("menu\nicon browser\nend\n");
    ClientWindow first(client("browser")), second(client("browser"));
    ASSERT_TRUE(menu->make(""));
    MenuItem *item = items()[0];
    // With the cursor on the first window, Hide moves on to the second and hides that one. Close
    // then advances from the second, wraps round and asks the first to close.
    item->currentWindow = first.id();
    menu->selectedItem = item;
    menu->execute(Hide);
    EXPECT_TRUE(waitFor([&] { return !second.viewable(); }));
    EXPECT_TRUE(first.viewable());

    ASSERT_TRUE(menu->make(""));
    menu->selectedItem = item;
    menu->execute(Close);
    EXPECT_TRUE(waitFor([&] { return first.deleteRequested(); }));
    EXPECT_FALSE(second.deleteRequested());
}

// The pointer finds the manager's frame among the root's children; commands
// get the client inside it, the id that lists of windows give.
TEST_F(MenuModel, CommandsGetTheClientWindowBelowThePointer) {
    configure("menu\nicon browser\nend\n");
    std::string out = dir.file("out");
    ClientWindow client;
    Display *d = server.display();
    const Window frame = RondureTest::topLevelOf(d, client.id());
    ASSERT_NE(frame, 0u);
    // If the window manager had not put the client into a frame, the frame case below would pass
    // without testing the search for the client inside it.
    ASSERT_NE(frame, client.id());
    // A window without WM_STATE anywhere inside, as an override-redirect one.
    Window bare = XCreateSimpleWindow(d, server.root(), 0, 0, 4, 4, 0, 0, 0);
    // The menu looks at this window over a connection of its own, so the server must have created
    // it before the menu asks.
    XSync(d, False);
    auto hex = [](unsigned long id) {
        char text[32];
        snprintf(text, sizeof text, "0x%lx", id);
        return std::string(text);
    };
    const struct {
        unsigned long window;
        std::string command, expected;
    } cases[] = {
        {frame, "echo $WID > " + out, hex(client.id()) + "\n"},
        {client.id(), "echo $WID > " + out, hex(client.id()) + "\n"},
        {bare, "echo $WID > " + out, hex(bare) + "\n"},
        {0, "echo $WID > " + out, "0x0\n"},
        {frame, "echo '$WID $WID' > " + out, hex(client.id()) + " $WID\n"},
    };
    // A frame is resolved to the client inside it, a client gives itself, a window with no client
    // inside is passed on as it is, and no window at all gives 0x0. In the last case the single
    // quotes keep the shell from expanding anything: the first $WID was replaced before the shell
    // saw the command, and the second is left as text.
    for (const auto &c : cases) {
        menu->windowBelowPointer = c.window;
        ASSERT_TRUE(menu->make(""));
        items()[0]->command = c.command;
        menu->selectedItem = items()[0];
        // The first two cases expect the same output, so a file left from the previous case would
        // satisfy the wait before the new command has run.
        unlink(out.c_str());
        menu->execute(Launch);
        EXPECT_TRUE(waitFor([&] { return RondureTest::readFile(out) == c.expected; }))
            << c.command << " wrote '" << RondureTest::readFile(out) << "'";
    }
    XDestroyWindow(d, bare);
}

TEST_F(MenuModel, ActionsByWhetherTheItemHasWindows) {
    configure("menu\nicon browser\nend\n");
    std::string out = dir.file("out");
    ASSERT_TRUE(menu->make(""));
    MenuItem *item = items()[0];
    // Appending makes the number of lines equal to the number of runs: three lines from seven
    // actions show that Hide, Close, SpinUp and Disappear ran nothing.
    item->command = "echo ran >> " + out;
    menu->selectedItem = item;
    // Without windows the three launching actions run the command; the rest do nothing.
    for (Action action : {Hide, Close, SpinUp, Disappear, Launch, ShowNext, ShowPrevious})
        menu->execute(action);
    EXPECT_TRUE(waitFor([&] { return RondureTest::readFile(out) == "ran\nran\nran\n"; }))
        << RondureTest::readFile(out);

    // With windows only Launch runs it.
    ClientWindow window(client("browser"));
    // The window has joined the launcher only after another make(); the item object is the same
    // one, so its replaced command is still in place.
    ASSERT_TRUE(menu->make(""));
    menu->selectedItem = item;
    unlink(out.c_str());
    menu->execute(Launch);
    EXPECT_TRUE(waitFor([&] { return RondureTest::readFile(out) == "ran\n"; }));
}

TEST_F(MenuModel, ChildrenRunInTheirOwnSessionWithoutTheDaemonsDescriptors) {
    configure("menu\nicon browser\nend\n");
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);  // inheritable on purpose
    std::string out = dir.file("out");
    std::ostringstream command;
    // The shell looks in its own /proc entry for the X connection and both pipe ends and prints
    // "open" for each it finds. Then it appends its stat line, from which the session is read.
    command << "for fd in " << ConnectionNumber(connection->get()) << " " << pipeEnds[0] << " "
            << pipeEnds[1] << "; do [ -e /proc/$$/fd/$fd ] && echo open $fd; done > " << out
            << "; cat /proc/$$/stat >> " << out;
    pid_t pid = menu->run(command.str());
    ASSERT_GT(pid, 0);
    EXPECT_EQ(RondureTest::waitForExit(pid, 10), 0);
    std::string written = RondureTest::readFile(out);
    EXPECT_EQ(written.find("open"), std::string::npos) << written;
    // Field 6 of the stat line is the session id.
    std::istringstream fields(written.substr(written.rfind(')') + 2));
    // The program name in the stat line stands in parentheses and may contain spaces, so reading
    // starts behind the last closing parenthesis. The fields from there are state, parent, process
    // group and session.
    std::string state, parent, group, session;
    fields >> state >> parent >> group >> session;
    // A session id equal to the child's own pid means that the child leads a session of its own.
    EXPECT_EQ(session, std::to_string(pid)) << written;
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

TEST_F(MenuModel, TheShellComesFromTheEnvironment) {
    configure("menu\nicon browser\nend\n");
    std::string out = dir.file("out");
    const char *saved = getenv("SHELL");
    // Copied into a string because the pointer from getenv() may no longer be valid once setenv()
    // or unsetenv() has changed the variable.
    std::string previous = saved ? saved : "";
    // Without SHELL the command runs under /bin/sh. "$0" makes the shell print the name it was
    // started with.
    unsetenv("SHELL");
    EXPECT_EQ(runAndRead("echo \"$0\" > " + out, out), "/bin/sh\n");
    setenv("SHELL", "/bin/bash", 1);
    EXPECT_EQ(runAndRead("echo \"$0\" > " + out, out), "/bin/bash\n");

    setenv("SHELL", "/nonexistent/shell", 1);
    testing::internal::CaptureStderr();
    pid_t pid = menu->run("true");
    // run() still returns a pid here, because the failure happens in the child after the fork. It
    // shows in the exit status 255 and in the message, which is complete once the child has been
    // waited for.
    int status = RondureTest::waitForExit(pid, 10);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 255);
    EXPECT_NE(err.find("exec failed\n"), std::string::npos) << err;
    if (saved)
        setenv("SHELL", previous.c_str(), 1);
    else
        unsetenv("SHELL");
}

TEST_F(MenuModel, SwitchingToASubMenu) {
    configure("menu\nicon browser\nmenu tools\nicon terminal\nicon editor\nend\nicon :missing\nend\n");
    ASSERT_TRUE(menu->make(""));
    auto list = items();
    ASSERT_EQ(list.size(), 3u);
    MenuItem *tools = list[1];
    // The nested menu becomes an item of the outer one, with a command that starts with a colon
    // followed by the name under which the store keeps the sub-menu, "/tools".
    EXPECT_EQ(tools->command, ":/tools");

    menu->selectedItem = tools;
    EXPECT_FALSE(menu->changeMenu(Hide));
    EXPECT_FALSE(menu->changeMenu(Close));
    for (Action action : {Launch, ShowNext, ShowPrevious}) {
        // Each successful switch leaves menu->items on the sub-menu, so the outer menu has to be
        // made again before the next action is tried.
        ASSERT_TRUE(menu->make(""));
        menu->selectedItem = tools;
        EXPECT_TRUE(menu->changeMenu(action));
        EXPECT_EQ(menu->items, &store->menus.at("/tools"));
    }

    // A switch to a menu that does not exist leaves the ring as it is.
    ASSERT_TRUE(menu->make(""));
    menu->selectedItem = list[2];
    // The result tells whether the item was a menu switch, not whether the menu changed:
    // ":missing" gives true with the items untouched. An ordinary launcher or no selection gives
    // false.
    EXPECT_TRUE(menu->changeMenu(Launch));
    EXPECT_EQ(menu->items, &store->menus.at(""));
    EXPECT_EQ(items(), list);

    menu->selectedItem = list[0];
    EXPECT_FALSE(menu->changeMenu(Launch));
    menu->selectedItem = nullptr;
    EXPECT_FALSE(menu->changeMenu(Launch));
}

TEST_F(MenuModel, TitlesOfWindowItemsAreFetchedOnce) {
    configure("menu\nicon browser\n*\nend\n");
    ClientWindow first(client("other", "first title")), second(client("other", "second title"));
    ASSERT_TRUE(menu->make(""));
    EXPECT_EQ(menu->getItemTitle(), "");
    menu->selectedItem = items()[0];
    EXPECT_EQ(menu->getItemTitle(), "browser");
    MenuItem *windows = items()[1];
    menu->selectedItem = windows;
    EXPECT_EQ(menu->getItemTitle(), "first title");
    EXPECT_EQ(menu->getItemTitle(), "first title");
    // The title names the window ShowNext goes to, which it has not taken.
    EXPECT_EQ(windows->getNextWindow(), first.id());
}

TEST_F(MenuModel, ABrokenIconFileGivesTheMissingIconAndOneWarning) {
    configure("menu\nicon browser\n*\nend\n");
    // The file exists but cannot be read as a picture, which is a different case from a name
    // without any file.
    dir.write("icons/damaged.png", "not a picture");
    ClientWindow first(client("damaged")), second(client("damaged"));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(menu->make(""));
    ASSERT_TRUE(menu->make(""));
    std::string err = testing::internal::GetCapturedStderr();
    auto list = items();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(windowsOf(list[1]), (Ids{first.id(), second.id()}));
    EXPECT_EQ(list[1]->icon->getUnscaled().getWidth(), 128);
    std::string file = icons + "/damaged.png";
    size_t at = err.find(file);
    EXPECT_NE(at, std::string::npos) << err;
    // Two windows and two builds ask for the same broken file, yet its path may appear just once
    // in the error output.
    EXPECT_EQ(err.find(file, at + 1), std::string::npos) << err;
    // A build must not leave the icon map in its tolerant state.
    EXPECT_FALSE(store->iconMap.isTolerant());
}

TEST_F(MenuModel, MemoryStaysFlatOverAThousandPaddedOpenings) {
    // An aliased name without its icon file gets a new missing icon on every
    // build, and every filler after the first replaces the one before.
    configure("minimum-number 8\nalias name ghost nowhere\n"
              "menu\nicon browser\nicon terminal\n*\nend\n");
    ClientWindow ghost(client("ghost"));
    ASSERT_TRUE(menu->make(""));
    ASSERT_EQ(items().size(), 8u);
    // A few openings first, so that whatever is allocated once and then kept is already part of
    // the figures taken below.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(menu->make(""));
    size_t iconsAlive = store->iconMap.iconCount();
    // Counts the bytes in use on the heap. The bound of 64 KB over 1000 openings allows about 65
    // bytes for each, so even a small leak per opening goes over it.
    size_t heap = mallinfo2().uordblks;
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(menu->make(""));
    EXPECT_EQ(store->iconMap.iconCount(), iconsAlive);
    // A leak of the six icons replaced per opening would come to about 1 MB.
    EXPECT_LT(mallinfo2().uordblks, heap + 64 * 1024);
    auto list = items();
    ASSERT_EQ(list.size(), 8u);
    // Launchers at 0 and 1, the ghost window at 2 and five fillers behind it: after all the
    // rebuilds the window is still on its item.
    EXPECT_EQ(windowsOf(list[2]), (Ids{ghost.id()}));
}
