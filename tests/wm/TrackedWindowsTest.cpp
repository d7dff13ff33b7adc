// The window model kept from events reads as a full query would, step by
// step, and asks the server only about what changed.
#include <gtest/gtest.h>

#include "wm/TrackedWindows.h"
#include "wm/WindowModel.h"

#include "Connection.h"
#include "WindowDetailsText.h"
#include "WmHelpers.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Rondure;
using namespace WmTest;
using RondureTest::XServer;
using RondureTest::describe;
using RondureTest::waitFor;
using WindowManager::QueryFields;
using WindowManager::WindowDetails;

namespace {

// Default fields plus the window states. A query that does not ask for states leaves skipTaskbar
// false, so without this line the steps that change _NET_WM_STATE would compare two readings blind
// to the change.
QueryFields allFields() {
    QueryFields fields;
    fields.states = true;
    return fields;
}

// A model on a connection of its own, as the daemon has one.
struct Tracker {
    // The model gets a connection apart from the one the tests change windows on. Events reach it
    // when pump() delivers them, and its requests can be counted without the test's own mixed in.
    explicit Tracker(const QueryFields &fields = allFields()) : model(connection, fields) {}

    // Hands the model every event the server has sent so far.
    void pump() { connection.deliverTo(model); }
    // Requests the model's connection sent while `body` ran.
    unsigned long requestsDuring(const std::function<void()> &body) {
        // XNextRequest gives the serial number the next request will carry, so the difference is
        // the number of requests issued in between, buffered ones included. With 120 before and
        // 123 after, `body` sent three.
        unsigned long before = XNextRequest(connection);
        body();
        return XNextRequest(connection) - before;
    }
    // Delivers the waiting events first, then asks the model. Calling model.clients() directly
    // instead answers from what the model has already heard.
    std::vector<WindowDetails> read(const QueryFields &fields = allFields()) {
        pump();
        return model.clients(fields);
    }

    // Declared before the model because members are built in this order and destroyed in reverse:
    // the model is constructed from this connection and must not outlive it.
    RondureTest::Connection connection;
    TrackedWindows model;
};

// The reference the model is held against: client list, then the details of each listed window,
// read anew from the server and turned into text so that a mismatch shows both sides in full.
std::string query(Display *d, const QueryFields &fields = allFields()) {
    XSync(d, False);
    return describe(WindowManager::queryWindows(d, WindowManager::getClientList(d), fields));
}

// Writes the list as a window manager would. Name and type can be replaced to write the older list
// or one of a wrong type. Passing no ids writes an empty list, which is a different case from
// deleting the property.
void setList(Display *d, const std::vector<Window> &ids, const char *name = "_NET_CLIENT_LIST",
             Atom type = XA_WINDOW) {
    setLongs(d, DefaultRootWindow(d), name, type, std::vector<unsigned long>(ids.begin(), ids.end()));
}

// Returns a mapped window the server already knows: the closing XSync makes its id usable from
// another connection, such as the model's.
Window makeWindow(Display *d, const std::string &instance, const std::string &title) {
    Window w = plainWindow(d);
    // WM_CLASS holds two strings, instance then class, each ended by a zero byte: "browser" gives
    // browser\0Test\0.
    setText(d, w, "WM_CLASS", XA_STRING, instance + '\0' + "Test" + '\0');
    setText(d, w, "_NET_WM_NAME", atom(d, "UTF8_STRING"), title);
    XMapWindow(d, w);
    XSync(d, False);
    return w;
}

// One change and the name a failure is reported under. The changes capture the test's variables by
// reference and build on the state the earlier ones left, so they must run in order.
struct Step {
    const char *name;
    std::function<void()> change;
};

}  // namespace

// Without a window manager the test writes the list itself, so every odd
// shape of it and of the windows can be reached.
TEST(TrackedWindows, EveryChangeReadsAsAFullQueryWouldAndRereadingAsksNothing) {
    // The model is created while the root has no client list, so everything it reports later has
    // to come from events and the reads they cause.
    XServer server;
    Display *d = server.display();
    Tracker tracker;
    Window a = makeWindow(d, "browser", "first page"), b = makeWindow(d, "terminal", "shell");
    // Filled in by the second step and used by later ones through the reference capture; it has to
    // outlive the loop.
    Window c = 0;
    const Step steps[] = {
        {"listed", [&] { setList(d, {a, b}); }},
        {"new window listed before its properties",
         [&] {
             // The window goes on the list bare, and its class and name follow. A model that read
             // it once when listed and did not select its property changes would keep the empty
             // values.
             c = plainWindow(d);
             setList(d, {a, b, c});
             // The length is spelled out because the literal has zeros inside: 6 + 1 + 4 + 1 = 12
             // bytes. Built from the pointer alone, the string would end after "editor".
             setText(d, c, "WM_CLASS", XA_STRING, std::string("editor\0Edit\0", 12));
             setText(d, c, "WM_NAME", XA_STRING, "old name");
             XMapWindow(d, c);
         }},
        {"renamed", [&] { setText(d, a, "_NET_WM_NAME", atom(d, "UTF8_STRING"), "second page"); }},
        {"current name deleted",
         [&] { XDeleteProperty(d, b, atom(d, "_NET_WM_NAME")); XSync(d, False); }},
        {"re-classed", [&] { setText(d, b, "WM_CLASS", XA_STRING, std::string("xterm\0XTerm\0", 12)); }},
        {"class deleted", [&] { XDeleteProperty(d, c, XA_WM_CLASS); XSync(d, False); }},
        {"retyped", [&] { setLongs(d, a, "_NET_WM_WINDOW_TYPE", XA_ATOM, {atom(d, "_NET_WM_WINDOW_TYPE_DOCK")}); }},
        {"older desktop", [&] { setLongs(d, b, "_WIN_WORKSPACE", XA_CARDINAL, {3}); }},
        {"empty desktop falls back", [&] { setLongs(d, b, "_NET_WM_DESKTOP", XA_CARDINAL, {}); }},
        {"desktop", [&] { setLongs(d, c, "_NET_WM_DESKTOP", XA_CARDINAL, {0xFFFFFFFFul}); }},
        {"kept out of switchers",
         [&] {
             // ABOVE has no bearing on switchers, SKIP_PAGER does. The next step writes ABOVE
             // alone, so the flag must drop although the property is still there.
             setLongs(d, a, "_NET_WM_STATE", XA_ATOM,
                      {atom(d, "_NET_WM_STATE_ABOVE"), atom(d, "_NET_WM_STATE_SKIP_PAGER")});
         }},
        {"back in switchers",
         [&] { setLongs(d, a, "_NET_WM_STATE", XA_ATOM, {atom(d, "_NET_WM_STATE_ABOVE")}); }},
        {"moved and resized", [&] { XMoveResizeWindow(d, a, 40, 50, 70, 80); XSync(d, False); }},
        {"unmapped", [&] { XUnmapWindow(d, b); XSync(d, False); }},
        {"reordered, repeated, an id of no window",
         [&] { setList(d, {c, a, 0x1234567, b, a}); }},
        {"destroyed but still listed", [&] { XDestroyWindow(d, c); XSync(d, False); }},
        {"dropped from the list", [&] { setList(d, {b}); }},
        {"list deleted", [&] { XDeleteProperty(d, server.root(), atom(d, "_NET_CLIENT_LIST")); XSync(d, False); }},
        {"listed again", [&] { setList(d, {a, b}); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // The two sides use different connections, so the change must have reached the server
        // before either is read. That is why steps made of plain Xlib calls, which are merely
        // buffered, end in XSync.
        EXPECT_EQ(describe(tracker.read()), query(d));
        // Nothing changed since: a second reading sends no request at all,
        // and gives the same.
        std::string again;
        // clients() is called without a pump, because pumping sends an XSync of its own and the
        // count could then not be zero.
        EXPECT_EQ(tracker.requestsDuring([&] { again = describe(tracker.model.clients(allFields())); }), 0u);
        EXPECT_EQ(again, query(d));
    }
    // The last list is {a, b}. The destroyed c and the made-up id 0x1234567 were listed on the way
    // and must have been let go.
    EXPECT_EQ(tracker.model.heldWindows(), 2u) << "windows that left the list are still held";
}

TEST(TrackedWindows, KeepsWhatElseTheConnectionSelectsOnTheRoot) {
    XServer server;
    Display *d = server.display();
    Tracker tracker;
    // your_event_mask is the selection of the connection that asks, so the question goes through
    // the tracker's connection; asked over `d` it would show the test's own mask. The pump comes
    // first so that the model has reacted to the latest list.
    auto rootMask = [&] {
        tracker.pump();
        XWindowAttributes attributes;
        XGetWindowAttributes(tracker.connection, server.root(), &attributes);
        return attributes.your_event_mask;
    };
    // Selected before the model came, and added through it since.
    RondureTest::Connection connection;
    // XSelectInput replaces a connection's whole mask on a window. A model that selected just its
    // own events would silently switch off the KeyPress and StructureNotify chosen here.
    XSelectInput(connection, server.root(), KeyPressMask | StructureNotifyMask);
    TrackedWindows model(connection);
    model.addRootEvents(FocusChangeMask);
    XWindowAttributes attributes;
    XGetWindowAttributes(connection, server.root(), &attributes);
    // The union of three sources: what was selected beforehand, what addRootEvents added, and what
    // the model needs for itself.
    EXPECT_EQ(attributes.your_event_mask,
              KeyPressMask | StructureNotifyMask | FocusChangeMask | TrackedWindows::rootEventMask);

    // Creations are heard of only while a listed id names no window.
    EXPECT_EQ(rootMask(), TrackedWindows::rootEventMask);
    Window w = makeWindow(d, "a", "a");
    // 0x7654321 names no window. It may come into being later, which the root reports as a
    // creation under SubstructureNotifyMask, so that bit joins the mask until the id leaves the
    // list.
    setList(d, {w, 0x7654321});
    EXPECT_EQ(rootMask(), TrackedWindows::rootEventMask | SubstructureNotifyMask);
    setList(d, {w});
    EXPECT_EQ(rootMask(), TrackedWindows::rootEventMask);
    // The list is left alone, so the id of the destroyed window turns into one that names nothing
    // and creations matter again.
    XDestroyWindow(d, w);
    XSync(d, False);
    EXPECT_EQ(rootMask(), TrackedWindows::rootEventMask | SubstructureNotifyMask);
    setList(d, {});
    EXPECT_EQ(rootMask(), TrackedWindows::rootEventMask);
}

// The menu fields leave out titles and geometry. Changes to those must be dropped on arrival,
// while a desktop change, which is asked for, must lead to a read.
TEST(TrackedWindows, ChangesThatCannotAlterTheFieldsAskedForCostNoRequest) {
    XServer server;
    Display *d = server.display();
    Window w = makeWindow(d, "browser", "title 0");
    setList(d, {w});
    Tracker tracker(TrackedWindows::menuFields());
    // Counts from 1, so after retitle(100) the title is "title 100", which tells the last change
    // from the first and from the initial "title 0".
    auto retitle = [&](int count) {
        for (int i = 1; i <= count; ++i)
            setText(d, w, "_NET_WM_NAME", atom(d, "UTF8_STRING"), "title " + std::to_string(i));
    };
    // Less the one request of the pump's own XSync.
    auto cost = [&](const std::function<void()> &change) {
        // Runs outside the count. What is measured is the model's reaction while the events are
        // delivered.
        change();
        // The subtraction is unsigned and relies on the pump sending its one request; with none
        // sent it would wrap round to a huge number rather than give -1.
        return tracker.requestsDuring([&] { tracker.pump(); }) - 1;
    };
    EXPECT_EQ(cost([&] { retitle(100); }), 0u) << "titles are not asked for";
    EXPECT_EQ(cost([&] { setLongs(d, w, "_NET_WM_STATE", XA_ATOM, {atom(d, "_NET_WM_STATE_ABOVE")}); }), 0u)
        << "a property nothing reads";
    EXPECT_EQ(cost([&] { XMoveWindow(d, w, 30, 30); XSync(d, False); }), 0u) << "geometry is not asked for";
    EXPECT_GT(cost([&] { setLongs(d, w, "_NET_WM_DESKTOP", XA_CARDINAL, {2}); }), 0u)
        << "desktops are asked for";

    // Asking for titles once makes the model keep them from then on, so the same hundred renames
    // that cost nothing above may now cost up to two requests.
    QueryFields titles = TrackedWindows::menuFields();
    titles.titles = true;
    EXPECT_EQ(describe(tracker.model.clients(titles)), query(d, titles));
    // A burst of changes that arrives together is read once: a title is two
    // properties, read in one round trip.
    EXPECT_LE(cost([&] { retitle(100); }), 2u);
    EXPECT_EQ(describe(tracker.model.clients(titles)), query(d, titles));
    // Spelled out besides the comparison: reading once per burst must yield the last title, not
    // one from the middle.
    EXPECT_EQ(tracker.model.clients(titles).at(0).title, "title 100");
}

// A client that closes its connection frees its id range, and the next client
// to connect gets it: its first window has the id of the old one.
TEST(TrackedWindows, AWindowWhoseIdComesBackIsQueriedAfresh) {
    // The id can be known to the model as a live window or only as a listed id that names nothing.
    // Both must end in a fresh reading once the id is in use again.
    for (bool listedWhileAlive : {true, false}) {
        SCOPED_TRACE(listedWhileAlive ? "listed while the first window lived" : "listed when gone");
        XServer server;
        Display *d = server.display();
        Tracker tracker;
        // Held by pointer so that the connection can be closed in the middle of the test, which
        // also destroys the window created through it.
        auto old = std::make_unique<RondureTest::Connection>();
        Window id = makeWindow(*old, "first", "first window");
        if (listedWhileAlive) {
            setList(d, {id});
            EXPECT_EQ(describe(tracker.read()), query(d));
        }
        old.reset();
        XSync(d, False);
        if (!listedWhileAlive)
            setList(d, {id});
        EXPECT_EQ(describe(tracker.read()), query(d));

        RondureTest::Connection next;
        Window again = makeWindow(next, "second", "second window");
        // The rest of the test rests on this. With another id the window would not be on the list,
        // and the checks below would say nothing about reuse.
        ASSERT_EQ(again, id) << "the server gave the new client another id range";
        // The list property was not written again, so its change cannot be the signal: the model
        // has to learn from the creation itself that the listed id now names a new window.
        EXPECT_EQ(describe(tracker.read()), query(d));
        // The earlier window answered "first" under the same id; details kept from it would show
        // here.
        EXPECT_EQ(tracker.read().at(0).instance, "second");
        // Its changes arrive, so the model selected the new window's events.
        setText(next, again, "WM_CLASS", XA_STRING, std::string("third\0Test\0", 11));
        EXPECT_EQ(describe(tracker.read()), query(d));
    }
}

// What appeared is told once, for work ahead of the next reading: the
// windows at the start, those listed since, and those given another class.
TEST(TrackedWindows, WindowsThatAppearOrChangeClassAreToldOnce) {
    XServer server;
    Display *d = server.display();
    Window a = makeWindow(d, "browser", "a"), b = makeWindow(d, "terminal", "b");
    // Listed before the tracker exists, so `a` counts as there at the start. `b` exists too but is
    // not listed, and must not be told until it is.
    setList(d, {a});
    Tracker tracker(TrackedWindows::menuFields());
    // Delivers events, takes what appeared and names each window by its instance. One without
    // WM_CLASS has an empty instance and comes out as " without a class". Taking empties the
    // store, so a second call with no change between returns nothing.
    auto taken = [&] {
        tracker.pump();
        std::vector<std::string> told;
        for (const WindowDetails &window : tracker.model.takeAppeared())
            told.push_back(window.instance + (window.hasClassHint ? "" : " without a class"));
        return told;
    };
    using Told = std::vector<std::string>;
    EXPECT_EQ(taken(), Told{"browser"}) << "the windows there at the start";
    EXPECT_EQ(taken(), Told{});

    // Set inside the steps and captured by reference, like `c` in the first test: `late` is
    // created in one step and given its class in the next.
    Window gone = 0, late = 0;
    const struct {
        const char *name;
        std::function<void()> change;
        Told told;
    } steps[] = {
        {"listed", [&] { setList(d, {a, b}); }, {"terminal"}},
        {"renamed, moved, listed again in another order",
         [&] {
             setText(d, a, "_NET_WM_NAME", atom(d, "UTF8_STRING"), "renamed");
             XMoveWindow(d, b, 5, 5);
             setList(d, {b, a});
         },
         {}},
        {"re-classed", [&] { setText(d, b, "WM_CLASS", XA_STRING, std::string("xterm\0XTerm\0", 12)); }, {"xterm"}},
        {"listed and gone before it was read",
         [&] {
             // Created, listed and destroyed before the tracker pumps, so by the time the model
             // reads the id there is no window behind it and nothing to tell.
             gone = plainWindow(d);
             setList(d, {b, a, gone});
             XDestroyWindow(d, gone);
             XSync(d, False);
         },
         {}},
        {"listed before its class",
         [&] {
             // Told although it has no class yet; the class arriving in the next step tells it a
             // second time, now as "editor".
             late = plainWindow(d);
             setList(d, {b, a, late});
         },
         {" without a class"}},
        {"given its class", [&] { setText(d, late, "WM_CLASS", XA_STRING, std::string("editor\0Edit\0", 12)); },
         {"editor"}},
        {"dropped from the list", [&] { setList(d, {a}); }, {}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(taken(), step.told);
    }
    // Told between readings too, and not again after them.
    setList(d, {a, b});
    tracker.pump();
    EXPECT_EQ(tracker.model.clients(TrackedWindows::menuFields()).size(), 2u);
    // `b` had been dropped from the list, so listing it again makes it new, under the class it was
    // given meanwhile. `a` stayed listed and is not told. The clients() call in between must not
    // use up the news.
    EXPECT_EQ(taken(), Told{"xterm"});
    EXPECT_EQ(taken(), Told{});
}

TEST(TrackedWindows, TheOlderClientListStandsInForAMissingOne) {
    XServer server;
    Display *d = server.display();
    Window a = makeWindow(d, "a", "a"), b = makeWindow(d, "b", "b");
    Tracker tracker;
    // The steps leave both lists in place with different contents. When the current list gets the
    // wrong type it holds {a, b} while the older one holds {b}, so the readings differ depending
    // on which list is believed. The full query decides which is expected.
    const Step steps[] = {
        {"older list only", [&] { setList(d, {a}, "_WIN_CLIENT_LIST", XA_CARDINAL); }},
        {"current list takes over", [&] { setList(d, {b, a}); }},
        {"older list changes behind it", [&] { setList(d, {b}, "_WIN_CLIENT_LIST", XA_CARDINAL); }},
        {"current list of the wrong type", [&] { setList(d, {a, b}, "_NET_CLIENT_LIST", XA_CARDINAL); }},
        {"current list empty", [&] { setList(d, {}); }},
        {"both gone",
         [&] {
             // Both go in one step, so the model meets the state with neither list and no older
             // one to turn to.
             XDeleteProperty(d, server.root(), atom(d, "_NET_CLIENT_LIST"));
             XDeleteProperty(d, server.root(), atom(d, "_WIN_CLIENT_LIST"));
             XSync(d, False);
         }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(describe(tracker.read()), query(d));
    }
}

// A hand-made reparenting: the client inside two frames, as some managers
// nest them.
TEST(TrackedWindows, MapStateFollowsEveryWindowAboveTheClient) {
    XServer server;
    Display *d = server.display();
    Window outer = plainWindow(d);
    // The chain is root, outer, inner, client. A window is viewable when it and each window above
    // it are mapped, so one change at any level can alter the client's state without an event on
    // the client itself.
    Window inner = XCreateSimpleWindow(d, outer, 2, 3, 8, 8, 0, 0, 0);
    Window client = makeWindow(d, "client", "inside");
    // The client was mapped by makeWindow, and reparenting a mapped window maps it again in its
    // new place, so its own mapped flag survives the move.
    XReparentWindow(d, client, inner, 1, 1);
    XMapWindow(d, inner);
    XMapWindow(d, outer);
    setList(d, {client});
    // Created after the frames, so the model has to find the chain by asking; later changes in it
    // arrive as events.
    Tracker tracker;
    const Step steps[] = {
        {"all mapped", [] {}},
        {"inner frame unmapped", [&] { XUnmapWindow(d, inner); XSync(d, False); }},
        {"inner mapped, outer unmapped",
         [&] { XMapWindow(d, inner); XUnmapWindow(d, outer); XSync(d, False); }},
        {"client unmapped", [&] { XUnmapWindow(d, client); XSync(d, False); }},
        {"client mapped, outer mapped",
         [&] { XMapWindow(d, client); XMapWindow(d, outer); XSync(d, False); }},
        {"outer frame reparented under another",
         [&] {
             // Puts a further window above the outer frame, making the chain one longer: top,
             // outer, inner, client. The former end of the chain is no longer a child of the root.
             Window top = plainWindow(d);
             XReparentWindow(d, outer, top, 5, 5);
             XSync(d, False);
         }},
        {"client back on the root", [&] { XReparentWindow(d, client, server.root(), 9, 9); XSync(d, False); }},
        {"into the inner frame again", [&] { XReparentWindow(d, client, inner, 0, 0); XSync(d, False); }},
        {"frames destroyed with the client", [&] { XDestroyWindow(d, outer); XSync(d, False); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(describe(tracker.read()), query(d));
    }

    // Without geometry the frames are no longer followed; asked again, they are.
    Window again = makeWindow(d, "client", "again");
    Window frame = plainWindow(d);
    XReparentWindow(d, again, frame, 0, 0);
    XMapWindow(d, frame);
    setList(d, {again});
    EXPECT_EQ(describe(tracker.read()), query(d));
    // The client and its frame.
    EXPECT_EQ(tracker.model.heldWindows(), 2u);
    // The menu fields need no map state, so this reading lets the frame go and leaves the client
    // alone.
    tracker.read(TrackedWindows::menuFields());
    EXPECT_EQ(tracker.model.heldWindows(), 1u);
    // Happens while the frame is not followed, so the model gets no word of it. The next full
    // reading must look up the frame afresh instead of trusting its earlier state.
    XUnmapWindow(d, frame);
    EXPECT_EQ(describe(tracker.read()), query(d));
    // IsUnviewable, not IsUnmapped: the window itself is mapped, its frame is not.
    EXPECT_EQ(tracker.read().at(0).mapState, IsUnviewable);
}

// The child of the root above `window` as the server tells it, and as the
// model does: outer corner, size with the border, viewable or not.
std::string serverTopLevel(Display *d, Window window) {
    // Corner and size come from the top-level window, viewability from the client itself. A
    // 200x100 frame with border 2 at 40,30 around a viewable client reads "204x104+40+30
    // viewable".
    const Window top = RondureTest::topLevelOf(d, window);
    XWindowAttributes outer, own;
    XGetWindowAttributes(d, top, &outer);
    XGetWindowAttributes(d, window, &own);
    return std::to_string(outer.width + 2 * outer.border_width) + "x" +
           std::to_string(outer.height + 2 * outer.border_width) + "+" + std::to_string(outer.x) +
           "+" + std::to_string(outer.y) + (own.map_state == IsViewable ? " viewable" : "");
}

std::string modelTopLevel(TrackedWindows &model, Window window) {
    // Must give the same text as serverTopLevel for the same window. "none" can match no answer of
    // the server, so a client whose top-level window the model does not know fails the comparison.
    const TopLevel t = model.topLevelOf(window);
    if (t.window == None)
        return "none";
    return std::to_string(t.width + 2 * t.border) + "x" + std::to_string(t.height + 2 * t.border) +
           "+" + std::to_string(t.x) + "+" + std::to_string(t.y) + (t.viewable ? " viewable" : "");
}

TEST(TrackedWindows, FramesFollowTheirEventsWithoutARequest) {
    XServer server;
    Display *d = server.display();
    Window frame = XCreateSimpleWindow(d, server.root(), 40, 30, 200, 100, 2, 0, 0);
    Window client = makeWindow(d, "client", "framed");
    XReparentWindow(d, client, frame, 3, 20);
    XMapWindow(d, frame);
    setList(d, {client});
    Tracker tracker;
    tracker.pump();
    EXPECT_EQ(modelTopLevel(tracker.model, client), serverTopLevel(d, client));

    // The changes add up: after the first three the frame is 320x90 with border 5 at 300,250, read
    // as 330x100+300+250. Moving the client inside leaves that text as it is, and unmapping the
    // client takes away " viewable".
    const Step steps[] = {
        {"moved", [&] { XMoveWindow(d, frame, 300, 250); }},
        {"resized", [&] { XResizeWindow(d, frame, 320, 90); }},
        {"border widened", [&] { XSetWindowBorderWidth(d, frame, 5); }},
        {"client moved inside", [&] { XMoveWindow(d, client, 10, 10); }},
        {"client unmapped", [&] { XUnmapWindow(d, client); }},
        {"mapped again", [&] { XMapWindow(d, client); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        XSync(d, False);
        // Delivered before the count starts: the demand is that the answer itself needs no request
        // once the events are in.
        tracker.pump();
        std::string seen;
        EXPECT_EQ(tracker.requestsDuring([&] { seen = modelTopLevel(tracker.model, client); }), 0u);
        EXPECT_EQ(seen, serverTopLevel(d, client));
    }

    // A new chain above the client is read before it is told.
    Window other = XCreateSimpleWindow(d, server.root(), 5, 6, 50, 60, 1, 0, 0);
    Window inner = XCreateSimpleWindow(d, other, 1, 1, 40, 40, 0, 0, 0);
    XMapWindow(d, inner);
    XMapWindow(d, other);
    XReparentWindow(d, client, inner, 0, 0);
    XSync(d, False);
    tracker.pump();
    // The client now sits two levels deep, and the answer must describe `other`, the child of the
    // root, as 52x62+5+6, not the `inner` window directly above it. No request count is demanded
    // here.
    EXPECT_EQ(modelTopLevel(tracker.model, client), serverTopLevel(d, client));
    XReparentWindow(d, client, server.root(), 70, 80);
    XSync(d, False);
    tracker.pump();
    EXPECT_EQ(modelTopLevel(tracker.model, client), serverTopLevel(d, client))
        << "no frame: the client itself";
}

TEST(TrackedWindows, UnderOpenboxWindowsFollowDesktopsIconifyingAndTheirEnd) {
    ManagedServer server;
    Display *d = server.display();
    RondureTest::ClientOptions options;
    RondureTest::ClientWindow first(options), second(options);
    Tracker tracker;
    // The model equals a full query, once the window manager has done what
    // `done` waits for (it hides and shows frames a moment after the change).
    auto converges = [&](const std::function<bool(const std::vector<WindowDetails> &)> &done =
                             [](const std::vector<WindowDetails> &) { return true; }) {
        return waitFor([&] {
            // A fresh reading at each attempt. Equality and `done` are judged on the same reading,
            // since the two sides can already agree before the window manager has acted.
            auto read = tracker.read();
            return describe(read) == query(d) && done(read);
        });
    };
    ASSERT_TRUE(converges());
    // The two clients alone would make 2; anything above that is the frames around them.
    EXPECT_GT(tracker.model.heldWindows(), 2u) << "the frames are not followed";

    WindowManager::sendClientMessage(d, second.id(), "_NET_WM_DESKTOP", 1, 2, 0, 0, 0);
    XFlush(d);
    // The property shows that the window manager took the request. The frame is hidden later,
    // which is what the next wait is for.
    ASSERT_TRUE(waitFor([&] { return RondureTest::cardinalProperty(d, second.id(), "_NET_WM_DESKTOP") == 1; }));
    EXPECT_TRUE(converges([](const std::vector<WindowDetails> &read) {
        return read.at(1).mapState == IsUnmapped;
    })) << "openbox hides windows of other desktops: " << describe(tracker.read()) << "\n"
        << query(d);
    WindowManager::sendClientMessage(d, server.root(), "_NET_CURRENT_DESKTOP", 1, 0, 0, 0, 0);
    XFlush(d);
    ASSERT_TRUE(waitFor([&] {
        return RondureTest::cardinalProperty(d, server.root(), "_NET_CURRENT_DESKTOP") == 1;
    }));
    // Desktops count from 0, so 1 is where `second` was sent: it must show again while `first`,
    // left on desktop 0, is hidden.
    EXPECT_TRUE(converges([](const std::vector<WindowDetails> &read) {
        return read.at(1).mapState == IsViewable && read.at(0).mapState == IsUnmapped;
    })) << describe(tracker.read()) << "\n" << query(d);
    WindowManager::sendClientMessage(d, server.root(), "_NET_CURRENT_DESKTOP", 0, 0, 0, 0, 0);
    XFlush(d);

    WindowManager::iconifyWindow(d, first.id());
    XFlush(d);
    ASSERT_TRUE(waitFor([&] { return !first.viewable(); }));
    ASSERT_TRUE(converges()) << describe(tracker.read()) << "\n" << query(d);

    first.destroy();
    // The window manager takes the window off the list in its own time after the window is gone,
    // so the list is awaited before the model is judged.
    ASSERT_TRUE(waitFor([&] { return RondureTest::clientList(d).size() == 1; }));
    ASSERT_TRUE(converges()) << describe(tracker.read()) << "\n" << query(d);
    EXPECT_EQ(tracker.read().size(), 1u);
}

// The strict error handler of the test server fails the test on any X error,
// whichever connection raises it.
TEST(TrackedWindows, WindowsThatVanishBeforeTheyAreReadRaiseNoError) {
    XServer server;
    Display *d = server.display();
    Tracker tracker;
    for (int round = 0; round < 20; ++round) {
        std::vector<Window> ids;
        for (int i = 0; i < 5; ++i)
            ids.push_back(XCreateSimpleWindow(d, server.root(), 0, 0, 5, 5, 0, 0, 0));
        setList(d, ids);
        // Gone before the model hears of the list: every request of its
        // reading meets a window that is no more.
        for (Window w : ids)
            XDestroyWindow(d, w);
        XSync(d, False);
        EXPECT_EQ(describe(tracker.read()), query(d));
    }
    // The last five ids are still listed and held, though none names a window. The 95 from the
    // earlier rounds left with their lists.
    EXPECT_EQ(tracker.model.heldWindows(), 5u);
    setList(d, {});
    tracker.read();
    EXPECT_EQ(tracker.model.heldWindows(), 0u);
}

TEST(QueriedWindows, AsksTheServerAtEveryCall) {
    XServer server;
    Display *d = server.display();
    RondureTest::Connection connection;
    // Takes a connection as the model does, but no events are delivered to it, so a remembered
    // answer would still say "before" at the end.
    QueriedWindows windows(connection);
    Window w = makeWindow(d, "browser", "before");
    setList(d, {w});
    EXPECT_EQ(describe(windows.clients(allFields())), query(d));
    setText(d, w, "_NET_WM_NAME", atom(d, "UTF8_STRING"), "after");
    // No event is read: the answer comes from the server.
    EXPECT_EQ(windows.clients(allFields()).at(0).title, "after");
}
