// Rebuilding a menu of 8 launchers while 20, 200 and 1000 windows are open
// under openbox, with the requests and round trips that a rebuild costs, from
// full queries and from the model kept by events; and the window queries
// batched against one by one.
#include <benchmark/benchmark.h>

#include "config/Settings.h"
#include "menu/MenuStore.h"
#include "wm/TrackedWindows.h"
#include "wm/WindowModel.h"
#include "menu/Menu.h"
#include "wm/WindowQuery.h"

#include "ChildProcess.h"
#include "ClientWindow.h"
#include "Connection.h"
#include "OneByOneQuery.h"
#include "PngFixture.h"
#include "TempDir.h"
#include "Wait.h"
#include "XServer.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <dlfcn.h>
#include <memory>
#include <poll.h>
#include <sys/uio.h>
#include <sstream>
#include <string>
#include <sys/stat.h>

using namespace Rondure;

namespace {

long roundTrips = 0;
bool sentSinceWait = false;

}  // namespace

// Xlib and XCB send requests with writev and wait for replies in poll. A
// round trip is a wait that follows a send: the replies still to come keep
// the client waiting, however many reads they take.
extern "C" ssize_t writev(int fd, const struct iovec *vector, int count) {
    using Writev = ssize_t (*)(int, const struct iovec *, int);
    static Writev real = reinterpret_cast<Writev>(dlsym(RTLD_NEXT, "writev"));
    sentSinceWait = true;
    return real(fd, vector, count);
}

extern "C" int poll(struct pollfd *fds, nfds_t count, int timeout) {
    using Poll = int (*)(struct pollfd *, nfds_t, int);
    static Poll real = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "poll"));
    if (sentSinceWait)
        ++roundTrips;
    sentSinceWait = false;
    return real(fds, count, timeout);
}

namespace {

const char *const launchers[] = {"browser", "terminal", "editor", "mail",
                                 "music",   "files",    "chat",   "calendar"};

// One server, one window manager and the windows, grown as the benchmarks ask.
class Desktop {
public:
    Desktop() : server(options()) {
        std::string icons = dir.file("icons");
        mkdir(icons.c_str(), 0755);
        std::string config = "path " + icons + "\nmenu\n";
        for (const char *name : launchers) {
            RondureTest::writePng(icons + "/" + name + ".png", 48, 48, 0xff204080);
            config += std::string("icon ") + name + "\n";
        }
        config += "*\nend\n";
        settings.configurationFile = dir.write("rondurerc", config);
        connection = std::make_unique<RondureTest::Connection>();
        settings.load(*connection);
        store = std::make_unique<MenuStore>(settings);
        windowModel = std::make_unique<QueriedWindows>(*connection);
        menu.reset(new Menu(*connection, settings, *store, *windowModel));
        // The model follows the desktop as it grows, on a connection of its own.
        trackedConnection = std::make_unique<RondureTest::Connection>();
        trackedStore = std::make_unique<MenuStore>(settings);
        tracked = std::make_unique<TrackedWindows>(*trackedConnection);
        trackedMenu.reset(new Menu(*trackedConnection, settings, *trackedStore, *tracked));
    }

    // Hands the model every event so far, as the daemon's loop does.
    void pump() {
        Display *display = *trackedConnection;
        XSync(display, False);
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            tracked->handleEvent(event);
        }
    }

    // Windows of the eight launchers and of two applications without one.
    bool grow(size_t count) {
        Display *display = server.display();
        for (size_t i = windows; i < count; ++i) {
            Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 60, 40, 0,
                                           0, 0);
            std::string instance = i % 10 < 8 ? launchers[i % 10] : "other" + std::to_string(i % 10);
            std::string title = instance + " window " + std::to_string(i);
            std::string classHint = instance + '\0' + "Bench" + '\0';
            XChangeProperty(display, w, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(classHint.data()),
                            int(classHint.size()));
            XStoreName(display, w, title.c_str());
            XChangeProperty(display, w, XInternAtom(display, "_NET_WM_NAME", False),
                            XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(title.data()), int(title.size()));
            // A position of its own spares openbox its smart placement,
            // which grows with the square of the window count.
            XSizeHints hints = {};
            hints.flags = USPosition | USSize;
            hints.x = int(i * 7 % 900);
            hints.y = int(i * 5 % 700);
            hints.width = 60;
            hints.height = 40;
            XSetWMNormalHints(display, w, &hints);
            XMapWindow(display, w);
        }
        XSync(display, False);
        windows = count;
        return RondureTest::waitFor(
                   [&] { return RondureTest::clientList(display).size() == count; }, 120, 20000) &&
               windowManagerIdle();
    }

    // A user opens a menu on a settled desktop, not while the window
    // manager still arranges new windows: wait until openbox uses no CPU
    // time for half a second.
    static bool windowManagerIdle() {
        auto found = RondureTest::findChildren({"openbox"});
        if (found.empty())
            return false;
        std::string stat = "/proc/" + std::to_string(found.front()) + "/stat";
        auto ticks = [&] {
            std::string text = RondureTest::readFile(stat);
            std::istringstream fields(text.substr(text.rfind(')') + 2));
            std::string field;
            long user = 0, system = 0;
            for (int i = 3; i <= 15 && fields >> field; ++i) {
                if (i == 14)
                    user = std::stol(field);
                if (i == 15)
                    system = std::stol(field);
            }
            return user + system;
        };
        long last = -1;
        return RondureTest::waitFor(
            [&] {
                long now = ticks();
                bool still = now == last;
                last = now;
                return still;
            },
            180, 500000);
    }

    static RondureTest::XServerOptions options() {
        RondureTest::XServerOptions o;
        o.windowManager = true;
        return o;
    }

    RondureTest::XServer server;
    RondureTest::TempDir dir;
    Settings settings;
    std::unique_ptr<RondureTest::Connection> connection;
    std::unique_ptr<MenuStore> store;
    std::unique_ptr<QueriedWindows> windowModel;
    std::unique_ptr<Menu> menu;
    std::unique_ptr<RondureTest::Connection> trackedConnection;
    std::unique_ptr<MenuStore> trackedStore;
    std::unique_ptr<TrackedWindows> tracked;
    std::unique_ptr<Menu> trackedMenu;
    size_t windows = 0;
};

Desktop &desktop() {
    static Desktop instance;
    return instance;
}

// Runs `body` once per iteration and reports its requests and round trips
// on `connection` (the query's, by default).
template <class Body>
void measure(benchmark::State &state, Body body, RondureTest::Connection *connection = nullptr) {
    Desktop &d = desktop();
    size_t count = size_t(state.range(0));
    if (!d.grow(count)) {
        state.SkipWithError("the window manager did not list every window");
        return;
    }
    Display *display = connection ? connection->get() : d.connection->get();
    body();  // first use interns the atoms
    long requests = 0, trips = 0;
    for (auto _ : state) {
        XSync(display, False);
        unsigned long before = XNextRequest(display);
        long tripsBefore = roundTrips;
        body();
        trips += roundTrips - tripsBefore;
        XSync(display, False);
        requests += long(XNextRequest(display) - before) - 1;  // less the XSync
    }
    double runs = double(state.iterations());
    state.counters["requests/window"] = double(requests) / runs / double(count);
    state.counters["trips/rebuild"] = double(trips) / runs;
    state.counters["trips/window"] = double(trips) / runs / double(count);
}

void BM_MakeMenu(benchmark::State &state) {
    Desktop &d = desktop();
    measure(state, [&] {
        if (!d.menu->make(""))
            state.SkipWithError("no menu");
    });
    state.counters["items"] = double(d.menu->items->size());
}

// The same rebuild from the model: it asks the server nothing about windows
// it already knows.
void BM_MakeMenuTracked(benchmark::State &state) {
    Desktop &d = desktop();
    // Settled before the count: between openings the loop has handled the events.
    if (d.grow(size_t(state.range(0))))
        d.pump();
    measure(
        state,
        [&] {
            if (!d.trackedMenu->make(""))
                state.SkipWithError("no menu");
        },
        d.trackedConnection.get());
    state.counters["items"] = double(d.trackedMenu->items->size());
}

void BM_QueryWindowsBatched(benchmark::State &state) {
    Display *display = desktop().connection->get();
    measure(state, [&] {
        auto clients = WindowManager::getClientList(display);
        benchmark::DoNotOptimize(WindowManager::queryWindows(display, clients));
    });
}

void BM_QueryWindowsOneByOne(benchmark::State &state) {
    Display *display = desktop().connection->get();
    measure(state, [&] {
        auto clients = WindowManager::getClientList(display);
        benchmark::DoNotOptimize(RondureTest::queryWindowsOneByOne(display, clients));
    });
}

}  // namespace

// Registered by window count, because the desktop only grows.
int main(int argc, char **argv) {
    for (int count : {20, 200, 1000}) {
        benchmark::RegisterBenchmark("BM_MakeMenu", BM_MakeMenu)->Arg(count)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_MakeMenuTracked", BM_MakeMenuTracked)->Arg(count)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_QueryWindowsBatched", BM_QueryWindowsBatched)->Arg(count)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_QueryWindowsOneByOne", BM_QueryWindowsOneByOne)->Arg(count)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
