// rondurectl as a user runs it: options, texts and exit statuses, and its
// effect on real windows under openbox.
#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <sstream>

#include "../wm/WmHelpers.h"
#include "ChildProcess.h"
#include "ClientWindow.h"
#include "Wait.h"
#include "XServer.h"

using namespace RondureTest;
using namespace WmTest;

namespace {

// Runs the built rondurectl binary as a child process and compares its exit status and both output
// streams, mostly as whole texts, with what a test expects. Tests about exact requests use a
// FakeManager, which records the client messages sent to a root window; tests about visible
// effects use a real window manager. That manager acts on its own time, possibly after the child
// has ended, so effects are polled with waitFor while status and texts are compared at once. run()
// names no display unless a test passes one, so the server object has to exist before the first
// run().
struct Result {
    int status;
    std::string out;
    std::string err;
};

// The arguments are taken by value so that the path of the binary can be put in front as argv[0].
// The status is fetched before the two streams are read, so the texts belong to a child that has
// been waited for. Entries in env change the child's environment; the first test uses them to set
// or unset DISPLAY.
Result run(std::vector<std::string> args, const std::map<std::string, std::string> &env = {}) {
    args.insert(args.begin(), RONDURECTL_BINARY);
    ChildProcess p(args, env);
    int status = p.wait(10);
    return {status, p.out(), p.err()};
}

// Gives an independent reading of the window list to hold against rondurectl's own. The path is
// absolute, so PATH has no say in which program runs.
Result wmctrl(const std::vector<std::string> &args) {
    std::vector<std::string> all = {"/usr/bin/wmctrl"};
    all.insert(all.end(), args.begin(), args.end());
    ChildProcess p(all);
    int status = p.wait(10);
    return {status, p.out(), p.err()};
}

// The id in the form rondurectl prints it, lower case and without padding: 4194314 becomes
// "0x40000a". Listings and error texts are compared literally, so a change of format in the
// program has to be made here too. The longest result, "0x" with 16 digits and the final null,
// takes 19 of the 32 bytes.
std::string hex(Window w) {
    char text[32];
    std::snprintf(text, sizeof(text), "0x%lx", w);
    return text;
}

// One complete record of -l: a line with the id, then three lines indented by a tab. `name` is the
// instance part of the class hint and `className` its class part. Expected output is built by
// joining such records with nothing between them.
std::string listing(Window w, const std::string &title, const std::string &name,
                    const std::string &className) {
    return "Window " + hex(w) + "\n\tTitle: \"" + title + "\"\n\tName: \"" + name +
           "\"\n\tClass: \"" + className + "\"\n";
}

// With `present` true every wanted state must be set; with false none of them may be. The two
// calls are not opposites: when a window has MAXIMIZED_VERT but not MAXIMIZED_HORZ, asking for
// both returns false either way. Waiting for one answer therefore waits until the whole pair has
// changed.
bool hasStates(Display *d, Window w, const std::vector<std::string> &wanted, bool present) {
    auto states = atomListProperty(d, w, "_NET_WM_STATE");
    for (const auto &s : wanted)
        if ((std::find(states.begin(), states.end(), s) != states.end()) != present)
            return false;
    return true;
}

// Window ids from the bottom of the stack to the top, the order that _NET_CLIENT_LIST_STACKING
// prescribes, so front() is the lowest window and back() the highest. When the property is missing
// the result is empty.
std::vector<Window> stacking(Display *d) {
    std::vector<Window> order;
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char *data = nullptr;
    // The length 1024 counts 32-bit units, which here means up to 1024 windows. Xlib hands format
    // 32 data over as an array of long, also where a long has 64 bits, hence the cast to unsigned
    // long below rather than to a 32-bit type.
    if (XGetWindowProperty(d, DefaultRootWindow(d), atom(d, "_NET_CLIENT_LIST_STACKING"), 0, 1024,
                           False, XA_WINDOW, &type, &format, &items, &after, &data) == Success &&
        data)
        order.assign(reinterpret_cast<unsigned long *>(data),
                     reinterpret_cast<unsigned long *>(data) + items);
    if (data)
        XFree(data);
    return order;
}

// Compared as a whole with standard output, so tabs, line ends and the order of the lines all
// count. A change to the program's help text has to be repeated here.
const char *const helpText =
    "usage: rondurectl [vhlcdikmors]\n"
    "\t-v      print version and exit\n"
    "\t-h      show this help and exit\n"
    "\t-l      list windows and exit\n"
    "\t-c WID  close window\n"
    "\t-d WID  shade window\n"
    "\t-i WID  iconify window\n"
    "\t-m WID  maximize window\n"
    "\t-o WID  lower window\n"
    "\t-r WID  raise window\n"
    "\t-s WID  make window sticky\n";

}  // namespace

TEST(Rondurectl, WithoutADisplayStopsWithAMessage) {
    // One case has no DISPLAY at all, the other names a server that is not expected to run; both
    // must end the same way.
    for (const char *display : {ChildProcess::unset, ":9999"}) {
        SCOPED_TRACE(display == ChildProcess::unset ? "DISPLAY unset" : display);
        for (const char *option : {"-l", "-r"}) {
            Result r = run({option, "0x1"}, {{"DISPLAY", display}});
            // 255 is how an exit status of -1 reaches the parent, which sees the low eight bits.
            // It sets these early stops apart from status 1, which later tests expect for a
            // missing window or window manager.
            EXPECT_EQ(r.status, 255) << option;
            EXPECT_EQ(r.err, "cannot open display\n") << option;
            EXPECT_EQ(r.out, "") << option;
        }
        // Help and version are still there to read.
        Result help = run({"-h"}, {{"DISPLAY", display}});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out, helpText);
        Result version = run({"-v"}, {{"DISPLAY", display}});
        EXPECT_EQ(version.status, 0);
        // rfind with position 0 can match only at the start, so this checks a prefix and leaves
        // the rest of the version text open.
        EXPECT_EQ(version.out.rfind("rondurectl 1.0.0\n", 0), 0u);
    }
}

// Unknown flags and stray words are warned about on standard error and leave the status at 0. An
// unknown flag takes no argument: in the last case 0x12 after -k gets a warning of its own, and -v
// still runs. The long forms --help and --version are known, while --list is read by its second
// character and reported as flag '-'.
TEST(Rondurectl, HelpVersionAndWarnings) {
    XServer server;
    struct Case {
        std::vector<std::string> args;
        std::string out;  // "version": checked below
        std::string err;
    } cases[] = {
        {{"-h"}, helpText, ""},
        {{"-?"}, helpText, ""},
        {{"-help", "-c"}, helpText, ""},  // only the letter counts; nothing after runs
        {{"-v"}, "version", ""},
        {{}, "", ""},
        {{"-k"}, "", "Skipping unknown flag 'k'\n"},
        {{"--help"}, helpText, ""},
        {{"--version"}, "version", ""},
        {{"--list"}, "", "Skipping unknown flag '-'\n"},
        {{"-"}, "", "Skipping unknown flag ''\n"},
        {{"word"}, "", "Skipping unknown argument \"word\"\n"},
        {{"-k", "0x12", "-v"}, "version",
         "Skipping unknown flag 'k'\nSkipping unknown argument \"0x12\"\n"},
    };
    for (const Case &c : cases) {
        std::string joined;
        for (const auto &a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        Result r = run(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.err);
        // "version" in the table is a marker, not the expected text. Those cases skip the literal
        // comparison and go on to the checks by line below.
        if (c.out != "version") {
            EXPECT_EQ(r.out, c.out);
            continue;
        }
        std::vector<std::string> lines;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        // The count has to be asserted before lines are picked by index, since lines[3] would be
        // out of range in a shorter output.
        ASSERT_EQ(lines.size(), 6u) << r.out;
        EXPECT_EQ(lines[0], "rondurectl 1.0.0");
        EXPECT_EQ(lines[3], "");
    }
}

// A display is needed here, because without one the program would stop with its display message
// instead. No window manager runs, yet the missing argument is what gets reported, so that check
// comes before the one for a manager. The leading -k shows that warnings from earlier arguments
// are still printed.
TEST(Rondurectl, ActionWithoutWindowIsAMissingArgument) {
    XServer server;
    for (const char *option : {"-c", "-d", "-f", "-i", "-m", "-o", "-r", "-s"}) {
        SCOPED_TRACE(option);
        Result r = run({"-k", option});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, "Skipping unknown flag 'k'\nMissing argument\n");
    }
}

TEST(Rondurectl, ListShowsManagedWindowsWithClassHintsAsWmctrlDoes) {
    ManagedServer server;
    Display *d = server.display();
    // The same options object is changed step by step, so a window inherits what earlier ones set.
    // The compound window, for example, still has netName off and the gam/Gam class hint of the
    // window before it.
    ClientOptions o;
    o.title = "alpha one";
    o.instance = "alpha";
    o.className = "Alpha";
    ClientWindow alpha(o);
    o.title = "hidden";
    o.classHint = false;
    ClientWindow noClass(o);
    o.title = "gamma";
    o.classHint = true;
    o.netName = false;
    o.instance = "gam";
    o.className = "Gam";
    ClientWindow gamma(o);
    o.title = "compound";
    ClientWindow compound(o);
    // A WM_NAME of type COMPOUND_TEXT is not decoded: the window stays in the listing, but its
    // title is expected to be empty.
    setText(d, compound.id(), "WM_NAME", atom(d, "COMPOUND_TEXT"), "compound");
    setText(d, alpha.id(), "WM_NAME", XA_STRING, "old name");  // _NET_WM_NAME wins

    std::map<Window, std::string> expected = {
        {alpha.id(), listing(alpha.id(), "alpha one", "alpha", "Alpha")},
        {gamma.id(), listing(gamma.id(), "gamma", "gam", "Gam")},
        {compound.id(), listing(compound.id(), "", "gam", "Gam")},
    };
    std::string wanted;
    // The manager decides the order of its client list, so the expected text follows that list
    // instead of the order of creation. Windows without an entry in the map, such as the one
    // without a class hint, add nothing.
    for (Window w : clientList(d))
        if (expected.count(w))
            wanted += expected[w];
    Result r = run({"-l"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, wanted);

    // The same windows in the same order as wmctrl lists them, less the one
    // without a class hint.
    Result reference = wmctrl({"-l"});
    ASSERT_EQ(reference.status, 0) << reference.err;
    std::vector<Window> fromWmctrl, fromRondurectl;
    std::istringstream in(reference.out);
    for (std::string line; std::getline(in, line);) {
        // Ids are compared as numbers because wmctrl pads its hexadecimal form with zeros and
        // rondurectl does not. stoul accepts the 0x prefix and stops at the first blank, so the
        // rest of the line does no harm.
        Window w = std::stoul(line, nullptr, 16);
        if (w != noClass.id())
            fromWmctrl.push_back(w);
        if (w == alpha.id()) {
            // " alpha one" has 10 characters and " gamma" below has 6, so each substr cuts out
            // exactly the end of the line. The leading blank makes sure that the whole title
            // matches, not just the tail of a longer one.
            EXPECT_EQ(line.substr(line.size() - 10), " alpha one");
        } else if (w == gamma.id()) {
            EXPECT_EQ(line.substr(line.size() - 6), " gamma");
        }
    }
    std::istringstream listed(r.out);
    for (std::string line; std::getline(listed, line);)
        if (line.rfind("Window ", 0) == 0)
            fromRondurectl.push_back(std::stoul(line.substr(7), nullptr, 16));
    EXPECT_EQ(fromRondurectl, fromWmctrl);
    // Equal lists could both lack a window; the count rules that out.
    EXPECT_EQ(fromRondurectl.size(), 3u);
}

TEST(Rondurectl, ListFallsBackToTheOldHintOrPrintsNothing) {
    XServer server;
    Display *d = server.display();
    // A manager of the old hints announces itself through its own check window.
    Window check = plainWindow(d);
    // The check window has to carry the property as well as the root, and both must name the
    // window itself. That is how a live manager is told from a property left behind.
    setLongs(d, check, "_WIN_SUPPORTING_WM_CHECK", XA_CARDINAL, {check});
    setLongs(d, server.root(), "_WIN_SUPPORTING_WM_CHECK", XA_CARDINAL, {check});
    // The manager is announced but has published no list yet, which counts as an empty listing and
    // not as an error.
    Result none = run({"-l"});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "");

    ClientOptions o;
    o.title = "first";
    ClientWindow first(o);
    o.title = "second";
    o.instance = "second";
    ClientWindow second(o);
    // The list is written in reverse order of creation, so the output below shows that the order
    // comes from the property.
    setLongs(d, server.root(), "_WIN_CLIENT_LIST", XA_CARDINAL, {second.id(), first.id()});
    Result r = run({"-l"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, listing(second.id(), "second", "second", "Client") +
                         listing(first.id(), "first", "client", "Client"));
}

// Requests to a manager that is not there would be lost without a word.
TEST(Rondurectl, WithoutAWindowManagerListingAndRequestsFail) {
    XServer server;
    Display *d = server.display();
    ClientOptions o;
    // With no manager on this server, waiting for the window to become managed would have nothing
    // to wait for.
    o.waitManaged = false;
    ClientWindow window(o);
    // A list left by a manager that ended is no manager.
    setLongs(d, server.root(), "_NET_CLIENT_LIST", XA_WINDOW, {window.id()});
    Window gone = plainWindow(d);
    setLongs(d, server.root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {gone});
    XDestroyWindow(d, gone);
    // The round trip makes sure the server has destroyed the check window before the child, on a
    // connection of its own, looks at it.
    XSync(d, False);
    for (std::vector<std::string> args :
         {std::vector<std::string>{"-l"}, {"-c", hex(window.id())}, {"-s", hex(window.id())},
          {"-i", hex(window.id())}}) {
        SCOPED_TRACE(args[0]);
        Result r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "no window manager is running\n");
        EXPECT_EQ(r.out, "");
    }
    // The server raises and lowers by itself.
    Result raised = run({"-o", hex(window.id()), "-r", hex(window.id())});
    EXPECT_EQ(raised.status, 0);
    EXPECT_EQ(raised.err, "");
    // The refused -c above must not have sent its request before failing.
    EXPECT_FALSE(window.deleteRequested());
}

TEST(Rondurectl, AnIdThatNamesNoWindowIsReportedAndTheOptionsAfterItRun) {
    for (WindowManagerKind kind : {WindowManagerKind::Openbox, WindowManagerKind::FluxboxDefaults}) {
        SCOPED_TRACE(kind == WindowManagerKind::Openbox ? "openbox" : "fluxbox");
        XServerOptions options;
        options.windowManagerKind = kind;
        ManagedServer server(options);
        Display *d = server.display();
        Window gone = plainWindow(d);
        XDestroyWindow(d, gone);
        // A pixmap id is a valid resource of the server but not a window, so it shows that an id
        // has to be tested as a window and not merely for being in use.
        Pixmap pixmap = XCreatePixmap(d, server.root(), 4, 4, DefaultDepth(d, 0));
        XSync(d, False);
        for (Window bad : {gone, Window(pixmap)}) {
            for (const char *option : {"-c", "-d", "-f", "-i", "-m", "-o", "-r", "-s"}) {
                SCOPED_TRACE(std::string(option) + " " + hex(bad));
                // A new window for every run, since a close request seen in an earlier round would
                // satisfy the wait below. The -c for it comes after the failing option: it must
                // still be carried out, while the status stays 1.
                ClientWindow after;
                Result r = run({option, hex(bad), "-c", hex(after.id())});
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.err, "no such window " + hex(bad) + "\n");
                EXPECT_TRUE(waitFor([&] { return after.deleteRequested(); }));
            }
        }
        XFreePixmap(d, pixmap);
    }
}

// Windows that go between the list and their properties are left out.
TEST(Rondurectl, ListLeavesOutWindowsThatVanished) {
    XServer server;
    Display *d = server.display();
    // Stands in for a window manager; without one, -l would end with status 1 and list nothing.
    FakeManager manager(d);
    Window gone = plainWindow(d);
    XDestroyWindow(d, gone);
    ClientOptions o;
    o.waitManaged = false;
    ClientWindow alive(o);
    // The vanished window comes first, so the listing has to carry on past it to reach the live
    // one.
    setLongs(d, server.root(), "_NET_CLIENT_LIST", XA_WINDOW, {gone, alive.id()});
    Result r = run({"-l"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, listing(alive.id(), "client", "client", "Client"));
}

// One record per window whatever a title holds: nothing in it splits a
// line or reaches the terminal as a command, and Latin-1 comes out as UTF-8.
TEST(Rondurectl, ListEscapesControlCharactersAndPrintsLatin1AsUtf8) {
    XServer server;
    Display *d = server.display();
    FakeManager manager(d);
    struct Case {
        std::string title;
        bool latin1;  // WM_NAME (STRING) instead of _NET_WM_NAME (UTF8_STRING)
        std::string printed;
    } cases[] = {
        {"two\nlines", false, "two\\nlines"},
        {"tab\there\r", false, "tab\\there\\r"},
        {"\x1b]0;owned\x07\x1b[2J", false, "\\x1b]0;owned\\x07\\x1b[2J"},
        {"back\\slash \"quoted\"", false, "back\\\\slash \"quoted\""},
        {"del\x7f", false, "del\\x7f"},
        {"caf\xc3\xa9 \xe2\x82\xac", false, "caf\xc3\xa9 \xe2\x82\xac"},
        {"csi\xc2\x9b" "2J", false, "csi\\u009b2J"},      // a C1 control in UTF-8
        {"bad\xff\xc3", false, "bad\\xff\\xc3"},         // bytes that are no UTF-8
        {"caf\xe9", true, "caf\xc3\xa9"},
        {"csi\x9b" "2J\nx", true, "csi\\u009b2J\\nx"},
    };
    std::vector<std::unique_ptr<ClientWindow>> windows;
    std::vector<unsigned long> ids;
    std::string expected;
    for (const Case &c : cases) {
        ClientOptions o;
        o.waitManaged = false;
        // A Latin-1 case must have no _NET_WM_NAME, since that property would win over the WM_NAME
        // under test.
        o.netName = !c.latin1;
        o.wmName = c.latin1;
        o.title = "";
        windows.push_back(std::make_unique<ClientWindow>(o));
        Window w = windows.back()->id();
        // The title is written as raw bytes with an explicit type, so that malformed UTF-8 reaches
        // the property unchanged and STRING marks the text as Latin-1.
        setText(d, w, c.latin1 ? "WM_NAME" : "_NET_WM_NAME",
                c.latin1 ? XA_STRING : atom(d, "UTF8_STRING"), c.title);
        ids.push_back(w);
        expected += listing(w, c.printed, "client", "Client");
    }
    // The class hint is escaped the same way.
    ClientOptions o;
    o.waitManaged = false;
    o.title = "class";
    o.instance = "in\nstance";
    // The class hint is read as Latin-1: the byte e4 is expected back as the UTF-8 pair c3 a4.
    o.className = "Cl\xe4ss";
    windows.push_back(std::make_unique<ClientWindow>(o));
    ids.push_back(windows.back()->id());
    expected += listing(ids.back(), "class", "in\\nstance", "Cl\xc3\xa4ss");

    setLongs(d, server.root(), "_NET_CLIENT_LIST", XA_WINDOW, ids);
    Result r = run({"-l"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, expected);
}

TEST(Rondurectl, EachOptionSendsItsRequest) {
    XServer server;
    Display *d = server.display();
    Window w = plainWindow(d);
    XMapWindow(d, w);
    FakeManager manager(d);
    const long sticky = long(atom(d, "_NET_WM_STATE_STICKY"));
    struct Case {
        const char *option;
        const char *message;
        // For _NET_WM_STATE the first word is the action, where 2 means toggle, and the next two
        // are the states it applies to. Maximizing puts both directions into one message, so a
        // manager sees a single change.
        long data[3];
    } cases[] = {
        {"-c", "_NET_CLOSE_WINDOW", {0, 0, 0}},
        {"-i", "WM_CHANGE_STATE", {IconicState, 0, 0}},
        {"-s", "_NET_WM_STATE", {2, sticky, 0}},
        {"-d", "_NET_WM_STATE", {2, long(atom(d, "_NET_WM_STATE_SHADED")), 0}},
        {"-f", "_NET_WM_STATE", {2, long(atom(d, "_NET_WM_STATE_FULLSCREEN")), 0}},
        {"-m", "_NET_WM_STATE",
         {2, long(atom(d, "_NET_WM_STATE_MAXIMIZED_VERT")),
          long(atom(d, "_NET_WM_STATE_MAXIMIZED_HORZ"))}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        Result r = run({c.option, hex(w)});
        EXPECT_EQ(r.status, 0);
        // messages() hands over what came since the previous call. The exact count of one in every
        // round depends on this, and it also catches an option that sends more than its request.
        std::vector<Message> seen = manager.messages();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].name, c.message);
        EXPECT_EQ(seen[0].window, w);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(seen[0].data[k], c.data[k]) << "data word " << k;
    }
    // A second -s is the same toggle again, which the manager undoes.
    Result twice = run({"-s", hex(w), "-s", hex(w)});
    EXPECT_EQ(twice.status, 0);
    std::vector<Message> seen = manager.messages();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].data[1], sticky);
}

// openbox keeps stickiness in the desktop number and does not list the
// sticky state: -s moves the window to all desktops and back there; fluxbox
// toggles the state.
TEST(Rondurectl, StickyTogglesUnderOpenboxAndFluxbox) {
    for (WindowManagerKind kind : {WindowManagerKind::Openbox, WindowManagerKind::FluxboxDefaults}) {
        const bool openbox = kind == WindowManagerKind::Openbox;
        SCOPED_TRACE(openbox ? "openbox" : "fluxbox");
        XServerOptions options;
        options.windowManagerKind = kind;
        ManagedServer server(options);
        Display *d = server.display();
        ClientWindow window;
        auto sticky = [&] {
            // Xlib hands 0xFFFFFFFF over sign-extended, as -1, and openbox
            // always keeps a desktop, so -1 is no missing property here.
            return openbox ? cardinalProperty(d, window.id(), "_NET_WM_DESKTOP") == -1
                           : hasStates(d, window.id(), {"_NET_WM_STATE_STICKY"}, true);
        };
        const long desktop = cardinalProperty(d, window.id(), "_NET_WM_DESKTOP");
        // A negative value here would mean that the window is already sticky or has no desktop
        // yet. In both cases the comparison with the starting desktop at the end would prove
        // nothing.
        ASSERT_GE(desktop, 0);
        ASSERT_FALSE(sticky());
        for (bool wanted : {true, false}) {
            Result r = run({"-s", hex(window.id())});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            // The wait also separates the two toggles: the next run starts once the manager has
            // shown the effect of this one.
            EXPECT_TRUE(waitFor([&] { return sticky() == wanted; }))
                << (wanted ? "not sticky" : "still sticky");
        }
        // Back on the desktop it came from.
        EXPECT_EQ(cardinalProperty(d, window.id(), "_NET_WM_DESKTOP"), desktop);
    }
}

TEST(Rondurectl, StateOptionsToggle) {
    ManagedServer server;
    Display *d = server.display();
    ClientWindow window;
    struct Case {
        const char *option;
        std::vector<std::string> states;
    } cases[] = {
        {"-d", {"_NET_WM_STATE_SHADED"}},
        {"-f", {"_NET_WM_STATE_FULLSCREEN"}},
        {"-m", {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        // The cases share one window, so each relies on the one before having switched its states
        // off again. This stops the test early if something was left set.
        ASSERT_TRUE(hasStates(d, window.id(), c.states, false));
        for (bool present : {true, false}) {
            Result r = run({c.option, hex(window.id())});
            EXPECT_EQ(r.status, 0);
            EXPECT_TRUE(waitFor([&] { return hasStates(d, window.id(), c.states, present); }))
                << (present ? "not set" : "not cleared");
        }
    }
}

TEST(Rondurectl, CloseTakesDecimalHexadecimalAndFractionalIds) {
    ManagedServer server;
    // The fourth window gets no request and shows that a close reaches the named window alone.
    ClientWindow decimal, hexadecimal, fraction, untouched;
    struct Case {
        ClientWindow &window;
        std::string id;
    } cases[] = {
        {decimal, std::to_string(decimal.id())},
        {hexadecimal, hex(hexadecimal.id())},
        {fraction, std::to_string(fraction.id()) + ".75"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        Result r = run({"-c", c.id});
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(waitFor([&] { return c.window.deleteRequested(); }));
    }
    EXPECT_FALSE(untouched.deleteRequested());
}

// Words that are no window id are reported, also when the number would
// wrap around to a real window; 0 (what $WID gives over the desktop) acts
// on nothing and is no failure.
TEST(Rondurectl, WordsThatAreNoIdAreReported) {
    ManagedServer server;
    ClientWindow target, sentinel;
    // Adding 2 to the power of 32 leaves the low 32 bits as they were: 0x200001 becomes
    // 0x100200001. A program that cut the number to 32 bits would close the target window, which
    // the last check would notice.
    std::string wrapped = std::to_string(target.id() + 0x100000000ul);
    struct Case {
        std::string id;
        int status;
    } cases[] = {{"firefox", 1}, {"", 1}, {"-1", 1}, {"nan", 1}, {"inf", 1}, {wrapped, 1},
                 {"0", 0}, {"0x0", 0}, {"0.5", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        Result r = run({"-c", c.id});
        // The expected status also selects the expected text. A word that is no id is quoted as it
        // was typed, unlike a well-formed id of a missing window, which is printed in hexadecimal
        // without quotes. 0.5 loses its fraction and so counts as 0.
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.status ? "no such window \"" + c.id + "\"\n" : "");
    }
    // openbox handles requests in order: once the sentinel is asked, any
    // request about the target would have arrived.
    ASSERT_EQ(run({"-c", hex(sentinel.id())}).status, 0);
    ASSERT_TRUE(waitFor([&] { return sentinel.deleteRequested(); }));
    // The round trip on the target's own connection brings in whatever the server has already sent
    // to it, so a stray close request would be seen by the check below.
    XSync(target.display(), False);
    EXPECT_FALSE(target.deleteRequested());
}

// Requests about a window of another screen go to that screen's root, where
// its window manager listens.
TEST(Rondurectl, AWindowOfAnotherScreenIsActedOnThroughItsRoot) {
    XServerOptions options;
    // Gives the server a second screen, number 1, next to its screen 0.
    options.serverArguments = {"-screen", "1", "640x480x24"};
    XServer server(options);
    Display *d = server.display();
    ASSERT_EQ(ScreenCount(d), 2);
    FakeManager first(d, RootWindow(d, 0));
    FakeManager second(d, RootWindow(d, 1));
    // The parent decides the screen: as a child of root 1 the window belongs to the second
    // manager. The XSync after it makes the window exist on the server before the child asks about
    // it.
    Window w = XCreateSimpleWindow(d, RootWindow(d, 1), 0, 0, 10, 10, 0, 0, 0);
    XSync(d, False);
    struct Case {
        const char *option;
        const char *message;
    } cases[] = {{"-c", "_NET_CLOSE_WINDOW"}, {"-i", "WM_CHANGE_STATE"}, {"-m", "_NET_WM_STATE"},
                 {"-s", "_NET_WM_STATE"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        Result r = run({c.option, hex(w)});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        std::vector<Message> seen = second.messages();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].name, c.message);
        EXPECT_EQ(seen[0].window, w);
        // A request sent to the root of screen 0 would end up here, where no manager responsible
        // for the window would see it.
        EXPECT_TRUE(first.messages().empty());
    }
}

TEST(Rondurectl, OptionsRunLeftToRight) {
    ManagedServer server;
    Display *d = server.display();
    ClientOptions o;
    o.title = "a";
    ClientWindow a(o);
    o.title = "b";
    ClientWindow b(o);
    o.title = "c";
    ClientWindow c(o);

    // Both options must take effect within one run: c at the bottom and a at the top, which leaves
    // b in the middle.
    Result lowered = run({"-o", hex(c.id()), "-r", hex(a.id())});
    EXPECT_EQ(lowered.status, 0);
    EXPECT_TRUE(waitFor([&] {
        auto order = stacking(d);
        return order.size() == 3 && order.front() == c.id() && order.back() == a.id();
    }));

    Result iconified = run({"-i", hex(a.id()), "-r", hex(b.id())});
    EXPECT_EQ(iconified.status, 0);
    // The iconified window has to be marked hidden and also be off the screen; the raise that
    // follows it in the same run must have put b on top.
    EXPECT_TRUE(waitFor([&] {
        return hasStates(d, a.id(), {"_NET_WM_STATE_HIDDEN"}, true) && !a.viewable() &&
               stacking(d).back() == b.id();
    }));

    // Actions before a missing argument have been carried out.
    Result missing = run({"-d", hex(c.id()), "-c"});
    EXPECT_EQ(missing.status, 255);
    EXPECT_EQ(missing.err, "Missing argument\n");
    EXPECT_TRUE(waitFor([&] { return hasStates(d, c.id(), {"_NET_WM_STATE_SHADED"}, true); }));
    // The final -c has no id of its own and must not fall back on the one given to -d.
    EXPECT_FALSE(c.deleteRequested());
}
