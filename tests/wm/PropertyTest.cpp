// Reading side of the WM functions: atom cache, property reads, client list,
// titles, desktops and the window-type filter, on root properties set here.
#include <gtest/gtest.h>

#include "WmHelpers.h"
#include "XServer.h"
#include "wm/WindowManager.h"

using namespace RondureTest;
using namespace WmTest;
namespace WM = Rondure::WindowManager;

TEST(AtomCache, InternsEachNameOnce) {
    XServer server;
    Display *d = server.display();
    Atom first = WM::getAtom(d, "RONDURE_TEST_ATOM");
    EXPECT_EQ(first, atom(d, "RONDURE_TEST_ATOM"));
    // NextRequest is the serial number the next request will get, so an unchanged value proves
    // that the second call sent nothing.
    unsigned long before = NextRequest(d);
    EXPECT_EQ(WM::getAtom(d, "RONDURE_TEST_ATOM"), first);
    EXPECT_EQ(NextRequest(d), before) << "a cached atom must not be asked for again";
}

TEST(Property, RereadReplacesTheFirstResultAndFailureClears) {
    XServer server;
    Display *d = server.display();
    Window w = plainWindow(d);
    setLongs(d, w, "_NET_WM_DESKTOP", XA_CARDINAL, {7});
    setLongs(d, w, "RONDURE_LIST", XA_CARDINAL, {1, 2, 3});

    // One object serves all the fetches below, so what an earlier one left behind would show in a
    // later one. Xlib hands out items of format 32 as C longs, hence unsigned long even where that
    // has 64 bits.
    WM::Property<unsigned long> property(d, w);
    ASSERT_TRUE(property.fetch("_NET_WM_DESKTOP", XA_CARDINAL));
    EXPECT_EQ(property.items, 1u);
    EXPECT_EQ(property.data[0], 7u);
    ASSERT_TRUE(property.fetch("RONDURE_LIST", XA_CARDINAL));
    ASSERT_EQ(property.items, 3u);
    EXPECT_EQ(property.data[2], 3u);
    // Wrong type, then a property that does not exist.
    EXPECT_FALSE(property.fetch("RONDURE_LIST", XA_ATOM));
    // The three items of the fetch before must not survive: a caller looking at data or items
    // after a failure finds null and 0. XGetWindowProperty itself returns Success for a wrong type
    // and for a missing property, so its status alone cannot tell these cases.
    EXPECT_EQ(property.data, nullptr);
    EXPECT_EQ(property.items, 0u);
    EXPECT_FALSE(property.fetch("RONDURE_MISSING", XA_CARDINAL));
    EXPECT_EQ(property.data, nullptr);
}

TEST(Property, LongPropertiesAreCutAt1024Units) {
    XServer server;
    Display *d = server.display();
    Window w = plainWindow(d);
    // A unit is 4 bytes, so 1024 units hold 4096 of these 5000 characters. The cut is no failure:
    // fetch() returns true, and items counts what was read, in bytes for this text.
    setText(d, w, "RONDURE_TEXT", XA_STRING, std::string(5000, 'x'));

    WM::Property<char> text(d, w);
    ASSERT_TRUE(text.fetch("RONDURE_TEXT", XA_STRING));
    EXPECT_EQ(text.items, 4096u);
}

TEST(ClientList, NetListWinFallBackOrNothing) {
    XServer server;
    Display *d = server.display();
    Window root = server.root();
    EXPECT_TRUE(WM::getClientList(d).empty());

    // These ids name no windows made here; the list is handed on as published, without a check
    // that the windows exist.
    setLongs(d, root, "_WIN_CLIENT_LIST", XA_CARDINAL, {0x500, 0x300, 0x400});
    EXPECT_EQ(WM::getClientList(d), (std::vector<unsigned long>{0x500, 0x300, 0x400}));

    // A _NET_CLIENT_LIST of the wrong type does not count; the old hint does.
    setLongs(d, root, "_NET_CLIENT_LIST", XA_CARDINAL, {0x111});
    EXPECT_EQ(WM::getClientList(d), (std::vector<unsigned long>{0x500, 0x300, 0x400}));

    // Now of type WINDOW, the list replaces the old hint entirely, with nothing merged in. Its
    // order is kept, not sorted: 0x222 stays ahead of 0x111.
    setLongs(d, root, "_NET_CLIENT_LIST", XA_WINDOW, {0x222, 0x111});
    EXPECT_EQ(WM::getClientList(d), (std::vector<unsigned long>{0x222, 0x111}));
}

TEST(ClientList, OnlyTheFirst1024WindowsAreListed) {
    XServer server;
    Display *d = server.display();
    std::vector<unsigned long> ids;
    for (unsigned long i = 1; i <= 1100; ++i)
        ids.push_back(0x400000 + i);
    setLongs(d, server.root(), "_NET_CLIENT_LIST", XA_WINDOW, ids);
    WM::WindowList list = WM::getClientList(d);
    // The same 1024 units as for text, but a window id fills a whole unit. The last one kept is
    // ids[1023], and the 76 after it are dropped without an error.
    ASSERT_EQ(list.size(), 1024u);
    EXPECT_EQ(list.front(), ids.front());
    EXPECT_EQ(list.back(), ids[1023]);
}

TEST(Title, NetNameThenWmNameOfTypeString) {
    XServer server;
    Display *d = server.display();
    const Atom utf8 = atom(d, "UTF8_STRING");
    const Atom compound = atom(d, "COMPOUND_TEXT");
    // Three bytes a sign make 600000 bytes, far beyond what a title read takes in.
    std::string longEuros;
    for (int i = 0; i < 200000; ++i)
        longEuros += "\xe2\x82\xac";
    struct Case {
        const char *what;
        std::string netName;  // empty: not set
        Atom netType;
        // The format counts beside the type: the format 32 row has the right type, UTF8_STRING,
        // and still gives way to WM_NAME.
        int netFormat;
        std::string wmName;
        Atom wmType;
        std::string expected;
    } cases[] = {
        {"both", "net \xc3\xa9t\xc3\xa9", utf8, 8, "wm", XA_STRING, "net \xc3\xa9t\xc3\xa9"},
        {"net name not UTF8_STRING", "net", XA_STRING, 8, "wm", XA_STRING, "wm"},
        {"net name of format 32", "netnetne", utf8, 32, "wm", XA_STRING, "wm"},
        {"only WM_NAME", "", None, 8, "wm only", XA_STRING, "wm only"},
        {"WM_NAME as COMPOUND_TEXT", "", None, 8, "compound", compound, ""},
        {"text up to the first zero byte", std::string("cut\0here", 8), utf8, 8, "", None, "cut"},
        // Read up to 4096 bytes: 1365 whole euro signs and the first byte of
        // the next, which goes.
        {"a long title cut at a whole character", longEuros, utf8, 8, "", None,
         longEuros.substr(0, 4095)},
        {"neither", "", None, 8, "", None, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new window for each case, so no property is left over from the one before.
        Window w = plainWindow(d);
        // An empty string leaves the property off the window, so "neither" tests absent names, not
        // empty ones.
        if (!c.netName.empty())
            setText(d, w, "_NET_WM_NAME", c.netType, c.netName, c.netFormat);
        if (!c.wmName.empty())
            setText(d, w, "WM_NAME", c.wmType, c.wmName);
        const std::string title = WM::getTitle(d, w);
        // Reported by size: a long title would fill the screen.
        EXPECT_TRUE(title == c.expected) << title.size() << " bytes: " << title.substr(0, 40);
    }
}

TEST(Desktop, NetDesktopThenWinWorkspaceElseZero) {
    XServer server;
    Display *d = server.display();
    struct Case {
        const char *what;
        std::vector<unsigned long> net;  // empty: not set
        std::vector<unsigned long> win;
        // Without either property the answer is 0, the same as for a window on the first desktop.
        // The value for all desktops must come back as exactly 0xFFFFFFFF, with the upper half
        // clear where unsigned long has 64 bits.
        unsigned long expected;
    } cases[] = {
        {"none", {}, {}, 0},
        {"_NET_WM_DESKTOP", {3}, {}, 3},
        {"_WIN_WORKSPACE only", {}, {2}, 2},
        {"_NET_WM_DESKTOP wins", {1}, {2}, 1},
        {"all desktops passes unchanged", {0xFFFFFFFF}, {}, 0xFFFFFFFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Window w = plainWindow(d);
        if (!c.net.empty())
            setLongs(d, w, "_NET_WM_DESKTOP", XA_CARDINAL, c.net);
        if (!c.win.empty())
            setLongs(d, w, "_WIN_WORKSPACE", XA_CARDINAL, c.win);
        EXPECT_EQ(WM::getDesktop(d, w), c.expected);
    }
}

// A property that carries no whole 32-bit item must not be read as one.
TEST(Desktop, EmptyOrNarrowDesktopPropertiesAreNotRead) {
    XServer server;
    Display *d = server.display();
    Window empty = plainWindow(d);
    // The property exists with the right type but holds no item. That counts as not set, so
    // _WIN_WORKSPACE is asked and gives 2.
    setLongs(d, empty, "_NET_WM_DESKTOP", XA_CARDINAL, {});
    setLongs(d, empty, "_WIN_WORKSPACE", XA_CARDINAL, {2});
    EXPECT_EQ(WM::getDesktop(d, empty), 2u);

    Window narrow = plainWindow(d);
    // One byte of format 8 under the right type, CARDINAL. Reading it as an unsigned long would
    // run past the property's data, so the format has to be checked as well; with no other
    // property set, the result is 0, not 5.
    setText(d, narrow, "_NET_WM_DESKTOP", XA_CARDINAL, "\x05");
    EXPECT_EQ(WM::getDesktop(d, narrow), 0u);
}

TEST(WindowType, FilterDecidesOnTheFirstListedType) {
    XServer server;
    Display *d = server.display();
    auto type = [&](const char *name) { return atom(d, name); };
    // The rows show which entry decides: the first that is either normal or one of the excluded
    // types. A dialog entry settles nothing, so "dialog then dock" goes on to the dock and is
    // refused, while "normal then dock" stops at normal and passes. A list that runs out
    // undecided, or is empty, passes.
    struct Case {
        const char *what;
        bool set;
        std::vector<unsigned long> types;
        bool normal;
    } cases[] = {
        {"no type", false, {}, true},
        {"empty list", true, {}, true},
        {"dialog only", true, {type("_NET_WM_WINDOW_TYPE_DIALOG")}, true},
        {"dock", true, {type("_NET_WM_WINDOW_TYPE_DOCK")}, false},
        {"splash", true, {type("_NET_WM_WINDOW_TYPE_SPLASH")}, false},
        {"toolbar", true, {type("_NET_WM_WINDOW_TYPE_TOOLBAR")}, false},
        {"desktop", true, {type("_NET_WM_WINDOW_TYPE_DESKTOP")}, false},
        {"dialog then dock", true,
         {type("_NET_WM_WINDOW_TYPE_DIALOG"), type("_NET_WM_WINDOW_TYPE_DOCK")}, false},
        {"normal then dock", true,
         {type("_NET_WM_WINDOW_TYPE_NORMAL"), type("_NET_WM_WINDOW_TYPE_DOCK")}, true},
        {"dock then normal", true,
         {type("_NET_WM_WINDOW_TYPE_DOCK"), type("_NET_WM_WINDOW_TYPE_NORMAL")}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Window w = plainWindow(d);
        // Tells a missing property from one that exists with an empty list; types is empty in both
        // rows.
        if (c.set)
            setLongs(d, w, "_NET_WM_WINDOW_TYPE", XA_ATOM, c.types);
        EXPECT_EQ(WM::isNormalWindow(d, w), c.normal);
    }
    // A type list of another property type is no type at all.
    Window mistyped = plainWindow(d);
    // The value is the dock's atom, which would be refused if read, so the result below rests on
    // the property's type alone.
    setLongs(d, mistyped, "_NET_WM_WINDOW_TYPE", XA_CARDINAL, {type("_NET_WM_WINDOW_TYPE_DOCK")});
    EXPECT_TRUE(WM::isNormalWindow(d, mistyped));
}

// The root's child below the pointer is the manager's frame; the client
// inside it is what commands and lists name.
TEST(ClientWindow, FoundInsideTheFramesOfOpenboxAndFluxbox) {
    for (WindowManagerKind kind : {WindowManagerKind::Openbox, WindowManagerKind::FluxboxDefaults}) {
        SCOPED_TRACE(kind == WindowManagerKind::Openbox ? "openbox" : "fluxbox");
        XServerOptions options;
        options.windowManager = true;
        options.windowManagerKind = kind;
        // A server for each manager, started inside the loop. The client is declared after it and
        // therefore goes first, while its server still runs.
        XServer server(options);
        Display *d = server.display();
        ClientWindow client;
        const Window frame = RondureTest::topLevelOf(d, client.id());
        // Both checks are preconditions: they prove that the manager has put the client into a
        // frame. If the frame were the client itself, the lookup below would pass without
        // searching anything.
        ASSERT_NE(frame, 0u);
        ASSERT_NE(frame, client.id());
        EXPECT_EQ(WM::clientWindow(d, frame), client.id());
        // A client asked about directly is its own answer, so callers need not know whether they
        // hold a frame or a client.
        EXPECT_EQ(WM::clientWindow(d, client.id()), client.id());
        // No client inside (an override-redirect window): the window itself.
        Window bare = plainWindow(d);
        EXPECT_EQ(WM::clientWindow(d, bare), bare);
        // 0 is no window, as when the pointer is over the bare root, and comes back as 0.
        EXPECT_EQ(WM::clientWindow(d, 0), 0u);
    }
}
