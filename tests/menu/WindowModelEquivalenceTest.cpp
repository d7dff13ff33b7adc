// After any sequence of window changes the rings and window details made from
// the model kept by events are those a full query gives: random sequences
// with openbox and without a window manager, while another client makes and
// destroys windows as fast as it can.
#include <gtest/gtest.h>

#include "config/Settings.h"
#include "icons/Icon.h"
#include "menu/Menu.h"
#include "menu/MenuStore.h"
#include "wm/TrackedWindows.h"
#include "wm/WindowModel.h"

#include "ClientWindow.h"
#include "Connection.h"
#include "PngFixture.h"
#include "TempDir.h"
#include "Wait.h"
#include "WindowDetailsText.h"
#include "XServer.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Rondure;
using RondureTest::describe;
using WindowManager::QueryFields;

namespace {

// Applies seeded random window changes to a private X server and, after each step, compares text
// rendered from event-fed models with text rendered from fresh queries. Control goes from run() to
// step(), which picks one change by a random roll, then to differences(), which delivers pending
// events to a model before asking it. The step methods share one random generator, the record of
// live windows and the client list that the test publishes itself when no manager runs. A forked
// process adds unrelated window traffic and is stopped while the two sides are compared.
const char *const instances[] = {"browser", "terminal", "editor", "mail", "other", "ignored", ""};
const char *const classes[] = {"Browser", "Term", "Edit", "Mail", "Other"};
const char *const titles[] = {"inbox - mail", "a page", "", "notes", "mail from home"};
const char *const types[] = {"", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DOCK",
                             "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_SPLASH"};

// Until killed: windows appear and vanish as fast as the server takes them.
pid_t startChurn(const std::string &displayName) {
    // The parent returns at once with the pid; the child stays in this function and leaves it
    // through _exit() or a signal, so it never runs test code.
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    // The endless loop below has no exit of its own, so the kernel is asked to kill the child if
    // its parent dies before the fixture does.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    Display *display = XOpenDisplay(displayName.c_str());
    // _exit() skips the exit handlers and stdio buffers copied from the parent, which exit() would
    // run and flush a second time.
    if (!display)
        _exit(1);
    Window windows[6] = {};
    // Six slots take turns, and a visit toggles one: n = 0 to 5 create six windows, n = 6 to 11
    // destroy them, and n = 12 starts again. At most six are alive at once.
    for (unsigned long n = 0;; ++n) {
        Window &slot = windows[n % 6];
        if (slot) {
            XDestroyWindow(display, slot);
            slot = 0;
        } else {
            slot = XCreateSimpleWindow(display, DefaultRootWindow(display), int(n % 400),
                                       int(n % 300), 30, 20, 0, 0, 0);
            // The hint's fields are plain char pointers though the call just reads them, hence the
            // casts. The first four instance names are those that have icon files.
            XClassHint hint{const_cast<char *>(instances[n % 4]), const_cast<char *>("Churn")};
            XSetClassHint(display, slot, &hint);
            XStoreName(display, slot, titles[n % 5]);
            XMapWindow(display, slot);
        }
        // The round trip makes the server carry out this change before the next is sent; otherwise
        // requests would pile up in Xlib's buffer and arrive in bursts.
        XSync(display, False);
    }
}

// One configuration's menus built twice, from the model and from full queries.
class RingPair {
public:
    // The display and both models are kept by reference and must outlive the pair. The settings
    // are loaded before reset(), because the stores and menus are built from them.
    RingPair(Display *display_, const std::string &file, WindowModel &model_,
             WindowModel &queried_)
        : display(display_), model(model_), queried(queried_) {
        settings.configurationFile = file;
        settings.load(display);
        reset();
    }
    // Fresh item lists, for when the two sides may have seen different moments.
    void reset() {
        // The menus go before the stores they were built on; replacing a store first would leave a
        // menu tied to a destroyed one.
        fromModel.reset();
        fromQuery.reset();
        modelStore = std::make_unique<MenuStore>(settings);
        queryStore = std::make_unique<MenuStore>(settings);
        fromModel = std::make_unique<Menu>(display, settings, *modelStore, model);
        fromQuery = std::make_unique<Menu>(display, settings, *queryStore, queried);
    }
    std::string modelRings() { return rings(*fromModel, *modelStore); }
    std::string queryRings() { return rings(*fromQuery, *queryStore); }

private:
    // Renders the unnamed menu and "windows" as text, so that two sides with separate stores and
    // different icon pointers can be compared. Window 5 on desktop 1 with map state 2, under icon
    // browser and title "a page", gives "  browser 'a page' : 5@1/2".
    static std::string rings(Menu &menu, MenuStore &store) {
        std::string text;
        for (const char *name : {"", "windows"}) {
            if (!menu.make(name))
                return "no menu " + std::string(name);
            text += "menu '" + std::string(name) + "':\n";
            for (const MenuItem *item : *menu.items) {
                std::string icon = "(replaced)";
                // An item holds just an icon pointer, so its name is found by searching the
                // store's map for that pointer. An icon that is no longer in the map prints as
                // "(replaced)".
                for (const auto &entry : store.iconMap.icons)
                    if (entry.second == item->icon)
                        icon = entry.first;
                text += "  " + icon + " '" + item->title + "' " + (item->sticky ? "sticky" : "") + ":";
                for (const WindowInfo &w : item->windows)
                    text += " " + std::to_string(w.window) + "@" + std::to_string(w.desktop) + "/" +
                            std::to_string(w.mapState);
                text += "\n";
            }
        }
        return text;
    }

    Display *display;
    WindowModel &model;
    WindowModel &queried;
    Settings settings;
    // Members are destroyed in reverse order: menus first, then the stores, then the settings they
    // refer to.
    std::unique_ptr<MenuStore> modelStore, queryStore;
    std::unique_ptr<Menu> fromModel, fromQuery;
};

// A model on a connection of its own that only ever gets asked one way.
struct Follower {
    explicit Follower(const char *name_) : name(name_), model(connection) {}
    void pump() { connection.deliverTo(model); }
    const char *name;
    // Has to stay above the model, which is constructed from it and is destroyed before it.
    RondureTest::Connection connection;
    TrackedWindows model;
};

// The parameter tells whether a window manager runs. With one, the test asks it for desktop
// changes and leaves the client list to it; without one, the test writes those properties itself.
class Equivalence : public ::testing::TestWithParam<bool> {
protected:
    // The server is the first member, so it is up before the members that connect to it are
    // constructed; the lambda is needed to fill in its options within the initialiser list.
    Equivalence()
        : server([] {
              RondureTest::XServerOptions options;
              options.windowManager = GetParam();
              return options;
          }()),
          managed(GetParam()) {
        // The icons are written before the pairs load their settings. Of the instance names,
        // "other" gets no icon file and "ignored" is caught by the ignore-window line.
        std::string icons = dir.file("icons");
        mkdir(icons.c_str(), 0755);
        for (const char *name : {"browser", "terminal", "editor", "mail"})
            RondureTest::writePng(icons + "/" + name + ".png", 4, 4, 0xff336699);
        const std::string common = "path " + icons +
                                   "\nalias class Term terminal\nignore-window ignored\n"
                                   "menu\nicon browser\nicon editor\n*\nend\nmenu windows\n**\nend\n";
        // The two configurations differ by the title alias alone. Each has its own follower, so
        // what one asks of its model does not reach the other's, while both are checked against
        // the same querying object.
        titled = std::make_unique<RingPair>(
            reference, dir.write("titled", "alias title *mail* mail\n" + common), byTitle.model,
            queried);
        plain = std::make_unique<RingPair>(reference, dir.write("plain", common), byMenu.model,
                                           queried);
        for (auto &client : clients)
            client = std::make_unique<RondureTest::Connection>();
    }
    ~Equivalence() override {
        // Runs before the members are destroyed, so the churn is gone before its server is.
        // SIGKILL also ends a stopped process, and waitpid() reaps it.
        if (churn > 0) {
            kill(churn, SIGKILL);
            waitpid(churn, nullptr, 0);
        }
    }

    // A window with the index of the connection that created it. Later changes go out on that
    // connection, and closing it takes the window away.
    struct Made {
        Window id;
        size_t client;
    };

    Display *client(size_t i) { return clients[i]->get(); }
    Atom atom(const char *name) { return XInternAtom(reference, name, False); }
    // The vector must not be empty, since the remainder by zero is undefined; callers check first.
    // The result refers into the vector and ends with its next change.
    template <class T> const T &pick(const std::vector<T> &from) { return from[rng() % from.size()]; }
    template <class T, size_t N> T pick(T const (&from)[N]) { return from[rng() % N]; }
    // True for the lowest `percent` of 100 remainders: chance(30) holds for 0 to 29, chance(0) for
    // none.
    bool chance(unsigned percent) { return rng() % 100 < percent; }

    void text(Display *d, Window w, const char *name, Atom type, const std::string &value) {
        XChangeProperty(d, w, XInternAtom(d, name, False), type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(value.data()), int(value.size()));
    }
    // Xlib takes format 32 data as an array of longs, eight bytes apiece on 64-bit systems, though
    // four travel to the server. An array of 32-bit integers would be read wrongly.
    void words(Display *d, Window w, const char *name, Atom type, std::vector<unsigned long> values) {
        XChangeProperty(d, w, XInternAtom(d, name, False), type, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(values.data()), int(values.size()));
    }
    // WM_CLASS is two strings, each with its own NUL: "browser" and "Term" make 8 + 5 = 13 bytes.
    // An empty instance leads half the time to no property at all and half the time to one that
    // starts with a NUL.
    void setClass(Display *d, Window w) {
        std::string instance = pick(instances);
        if (instance.empty() && chance(50))
            XDeleteProperty(d, w, XA_WM_CLASS);
        else
            text(d, w, "WM_CLASS", XA_STRING, instance + '\0' + pick(classes) + '\0');
    }
    // One roll in four deletes the newer name, one writes the older and two write the newer. The
    // two are set independently, so a window can have both with different texts, either alone, or
    // neither.
    void setTitle(Display *d, Window w) {
        switch (rng() % 4) {
        case 0:
            XDeleteProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False));
            break;
        case 1:
            text(d, w, "WM_NAME", XA_STRING, pick(titles));
            break;
        default:
            text(d, w, "_NET_WM_NAME", XInternAtom(d, "UTF8_STRING", False), pick(titles));
        }
    }
    // The empty entry stands for a window without a type, so it deletes the property instead of
    // writing an empty one.
    void setType(Display *d, Window w) {
        std::string type = pick(types);
        if (type.empty())
            XDeleteProperty(d, w, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False));
        else
            words(d, w, "_NET_WM_WINDOW_TYPE", XA_ATOM, {XInternAtom(d, type.c_str(), False)});
    }
    void setDesktop(Display *d, Window w) {
        unsigned long desktop = rng() % 3;
        // A manager owns the property of the windows it manages, so the change is requested by
        // message and takes effect when the manager acts on it.
        if (managed) {
            WindowManager::sendClientMessage(d, w, "_NET_WM_DESKTOP", long(desktop), 2, 0, 0, 0);
            return;
        }
        // Both desktop properties can be present with different values, so the model and the query
        // have to agree on which one counts.
        switch (rng() % 4) {
        case 0:
            XDeleteProperty(d, w, XInternAtom(d, "_NET_WM_DESKTOP", False));
            break;
        case 1:
            words(d, w, "_WIN_WORKSPACE", XA_CARDINAL, {desktop});
            break;
        default:
            words(d, w, "_NET_WM_DESKTOP", XA_CARDINAL, {desktop});
        }
    }
    // Publishes `listed` under one of two property names and removes the other, so that one list
    // stands at a time. An empty vector leaves a property with no items, which differs from no
    // property.
    void writeList() {
        std::vector<unsigned long> ids(listed.begin(), listed.end());
        const char *name = olderList ? "_WIN_CLIENT_LIST" : "_NET_CLIENT_LIST";
        XDeleteProperty(reference, DefaultRootWindow(reference.get()),
                        atom(olderList ? "_NET_CLIENT_LIST" : "_WIN_CLIENT_LIST"));
        words(reference, DefaultRootWindow(reference.get()), name,
              olderList ? XA_CARDINAL : XA_WINDOW, ids);
        // The list goes out on the reference connection, and requests on different connections
        // have no order between them; this fixes it before the caller continues.
        XSync(reference, False);
    }

    void create() {
        size_t k = rng() % std::size(clients);
        Display *d = client(k);
        Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), int(rng() % 500),
                                       int(rng() % 400), 20 + rng() % 100,
                                       20 + rng() % 100, 0, 0, 0x808080);
        // Recorded at once, so that later steps can pick it whether or not it gets listed or
        // mapped.
        made.push_back({w, k});
        // Without a manager the list may name it before it has any property.
        bool listFirst = !managed && chance(30);
        if (listFirst) {
            // The window must exist on the server before the other connection names it in the
            // list.
            XSync(d, False);
            listed.push_back(w);
            writeList();
        }
        setClass(d, w);
        setTitle(d, w);
        if (chance(40))
            setType(d, w);
        // Written directly even under a manager: the window is not mapped yet, so this is the
        // desktop it asks to start on.
        if (chance(40))
            words(d, w, "_NET_WM_DESKTOP", XA_CARDINAL, {static_cast<unsigned long>(rng() % 3)});
        if (chance(85))
            XMapWindow(d, w);
        XSync(d, False);
        // Without a manager 30% are listed early and 80% of the other 70% here, so 86% are listed
        // and 14% stay out.
        if (!managed && !listFirst && chance(80)) {
            listed.push_back(w);
            writeList();
        }
    }
    void destroy(size_t index) {
        XDestroyWindow(client(made[index].client), made[index].id);
        // `listed` keeps the id, so without a manager the published list can go on naming a
        // destroyed window until reshapeList() drops it.
        made.erase(made.begin() + long(index));
    }
    // Made and gone again before anyone could read it.
    void flash() {
        // The window is not put in `made`, so no later step touches it; its id may stay in
        // `listed`.
        Display *d = client(rng() % std::size(clients));
        Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
        setClass(d, w);
        XMapWindow(d, w);
        if (!managed && chance(50)) {
            XSync(d, False);
            listed.push_back(w);
            writeList();
        }
        XDestroyWindow(d, w);
    }
    // Its windows go with it; the next client to connect gets its ids.
    void reconnect() {
        size_t k = rng() % std::size(clients);
        // Both records are cleared of this client first, because closing its connection destroys
        // its windows and a later step would use dead ids.
        made.erase(std::remove_if(made.begin(), made.end(), [&](const Made &m) { return m.client == k; }),
                   made.end());
        frames.erase(std::remove_if(frames.begin(), frames.end(), [&](const Made &m) { return m.client == k; }),
                     frames.end());
        // Closed before the new one opens. Plain assignment would connect first, and the old id
        // range would still be taken.
        clients[k].reset();
        clients[k] = std::make_unique<RondureTest::Connection>();
    }
    void reshapeList() {
        switch (rng() % 6) {
        case 0:
            // The window may be listed already, in which case its id now appears twice.
            if (!made.empty())
                listed.push_back(pick(made).id);
            break;
        case 1:
            if (!listed.empty())
                listed.erase(listed.begin() + long(rng() % listed.size()));
            break;
        case 2:
            std::shuffle(listed.begin(), listed.end(), rng);
            break;
        case 3:
            // writeList() below then publishes the same ids under the other name and deletes the
            // one used so far.
            olderList = !olderList;
            break;
        case 4:
            // Ids of the gone and of no window at all.
            listed.push_back(0x7654321);
            break;
        default:
            // Starts again from the live windows, about 70% of them, which drops duplicates and
            // dead ids.
            listed.clear();
            for (const Made &m : made)
                if (chance(70))
                    listed.push_back(m.id);
        }
        writeList();
    }
    // A hand-made reparenting: a frame around a window, mapped or not.
    void reframe() {
        if (made.empty())
            return;
        const Made &m = pick(made);
        Display *d = client(m.client);
        switch (rng() % 3) {
        case 0: {
            Window frame = XCreateSimpleWindow(d, DefaultRootWindow(d), 5, 5, 200, 200, 0, 0, 0);
            // Kept with its client, so that this connection can map it later and reconnect() can
            // forget it.
            frames.push_back({frame, m.client});
            XReparentWindow(d, m.id, frame, 3, 4);
            // A mapped window inside an unmapped frame is not viewable, which gives the third map
            // state besides viewable and unmapped.
            if (chance(70))
                XMapWindow(d, frame);
            break;
        }
        case 1:
            XReparentWindow(d, m.id, DefaultRootWindow(d), 7, 7);
            break;
        default:
            // Takes all frames of this client, not just the one around the picked window. A
            // frame's mapping changes whether its content is viewable without any map event for
            // the inner window itself.
            for (const Made &f : frames)
                if (f.client == m.client) {
                    if (chance(50))
                        XUnmapWindow(d, f.id);
                    else
                        XMapWindow(d, f.id);
                }
        }
    }

    void step() {
        // The bounds are cumulative: rolls 26 to 30 iconify, which is 5%. Rolls 84 to 99 reshape
        // the list or reframe without a manager; with one they create, which makes 18 + 16 = 34%
        // creations. With no window left the step creates one whatever the roll.
        const unsigned roll = rng() % 100;
        const bool any = !made.empty();
        if (roll < 18 || !any) {
            create();
            return;
        }
        // A copy, since destroy() and reconnect() below erase from the vector.
        const Made m = pick(made);
        Display *d = client(m.client);
        if (roll < 26) {
            if (chance(50))
                XMapWindow(d, m.id);
            else
                XUnmapWindow(d, m.id);
        } else if (roll < 31) {
            XIconifyWindow(d, m.id, DefaultScreen(d));
        } else if (roll < 38) {
            setDesktop(d, m.id);
        } else if (roll < 48) {
            setTitle(d, m.id);
        } else if (roll < 54) {
            setClass(d, m.id);
        } else if (roll < 59) {
            setType(d, m.id);
        } else if (roll < 64) {
            XMoveResizeWindow(d, m.id, int(rng() % 500), int(rng() % 400),
                              10 + rng() % 90, 10 + rng() % 90);
        } else if (roll < 74) {
            // Draws an index of its own, so the window destroyed need not be the one picked above.
            destroy(rng() % made.size());
        } else if (roll < 80) {
            flash();
        } else if (roll < 84) {
            reconnect();
        } else if (!managed && roll < 94) {
            reshapeList();
        } else if (!managed) {
            reframe();
        } else {
            create();
        }
    }

    // What each model gives against the full query, for the fields it is asked.
    std::string differences() {
        std::string found;
        const QueryFields all;
        const auto list = WindowManager::getClientList(reference);
        // Events are delivered before the model is read; otherwise it would answer from the state
        // before this step.
        byDetails.pump();
        std::string want = describe(WindowManager::queryWindows(reference, list, all));
        std::string have = describe(byDetails.model.clients(all));
        if (have != want)
            found += "details from the model:\n" + have + "from a full query:\n" + want;
        for (auto pair : {std::make_pair(&byTitle, titled.get()), std::make_pair(&byMenu, plain.get())}) {
            pair.first->pump();
            // Under a manager this may be a retry after the sides saw different moments, so what
            // the menus carried over is dropped. Without one the menus live on, and what they keep
            // from step to step is compared too.
            if (managed)
                pair.second->reset();
            std::string fromModel = pair.second->modelRings(), fromQuery = pair.second->queryRings();
            if (fromModel != fromQuery)
                found += std::string("rings of the ") + pair.first->name + " model:\n" + fromModel +
                         "from full queries:\n" + fromQuery;
        }
        return found;
    }

    void run(unsigned seed, int steps) {
        rng.seed(seed);
        churn = startChurn(server.name());
        for (int n = 0; n < steps; ++n) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(n));
            step();
            // After this the server has carried out the whole step. A request still buffered could
            // otherwise land between reading the model and making the query.
            for (auto &c : clients)
                XSync(c->get(), False);
            // Windows that come and go between the two readings would make equal sides look
            // different.
            kill(churn, SIGSTOP);
            std::string found;
            if (managed) {
                // The manager acts in its own time; a model that missed a
                // change never catches up, one that follows does.
                RondureTest::waitFor([&] { return (found = differences()).empty(); }, 10, 20000);
            } else {
                // Nobody acts late here, so the first comparison has to match.
                found = differences();
            }
            // Resumed before the assertion, which returns from this function when it fails.
            kill(churn, SIGCONT);
            ASSERT_EQ(found, "");
        }
    }

    // The order of the members matters: the server outlives the connections to it, and the
    // followers and `queried` outlive the pairs that hold references to them.
    RondureTest::XServer server;
    const bool managed;
    RondureTest::TempDir dir;
    RondureTest::Connection reference;
    QueriedWindows queried{reference};
    Follower byDetails{"details"}, byTitle{"titled"}, byMenu{"plain"};
    std::unique_ptr<RingPair> titled, plain;
    std::unique_ptr<RondureTest::Connection> clients[3];
    std::vector<Made> made, frames;
    std::vector<Window> listed;
    bool olderList = false;
    std::mt19937 rng;
    pid_t churn = -1;
};

// Base 0 takes the notation from the prefix: "31" and "0x1f" both give 31. Text that is no number
// gives 0.
unsigned seedFromEnvironment(unsigned otherwise) {
    const char *text = getenv("RONDURE_EQUIVALENCE_SEED");
    return text ? unsigned(strtoul(text, nullptr, 0)) : otherwise;
}

}  // namespace

// A failure prints its seed and step through the trace, and the variable replays that seed.
TEST_P(Equivalence, RandomChangesLeaveTheModelEqualToAFullQuery) {
    run(seedFromEnvironment(managed ? 17 : 29), managed ? 120 : 300);
}

// The function names the two instances; otherwise they would be told apart by index alone.
INSTANTIATE_TEST_SUITE_P(WindowModel, Equivalence, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &parameter) {
                             return parameter.param ? "UnderOpenbox" : "WithoutAWindowManager";
                         });
