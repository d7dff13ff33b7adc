// Grabbing N key triggers whose any-modifier grab another client refuses,
// so that each is split into its four lock combinations: the round trips
// and time of one re-grab, batched, against checking each grab on its own.
#include <benchmark/benchmark.h>

#include "config/Settings.h"
#include "core/TriggerGrabs.h"

#include "Connection.h"
#include "TempDir.h"
#include "XServer.h"

#include <X11/Xlib.h>

#include <dlfcn.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/uio.h>

using namespace Rondure;

namespace {

long roundTrips = 0;
bool sentSinceWait = false;

}  // namespace

// Xlib and XCB send with writev and wait in poll: a round trip is a wait
// for input alone that follows a send. XCB also polls for output before
// each write, which returns at once and is no trip.
extern "C" ssize_t writev(int fd, const struct iovec *vector, int count) {
    using Writev = ssize_t (*)(int, const struct iovec *, int);
    static Writev real = reinterpret_cast<Writev>(dlsym(RTLD_NEXT, "writev"));
    sentSinceWait = true;
    return real(fd, vector, count);
}

extern "C" int poll(struct pollfd *fds, nfds_t count, int timeout) {
    using Poll = int (*)(struct pollfd *, nfds_t, int);
    static Poll real = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "poll"));
    bool writing = false;
    for (nfds_t i = 0; i < count; ++i)
        writing = writing || (fds[i].events & POLLOUT);
    if (!writing) {
        if (sentSinceWait)
            ++roundTrips;
        sentSinceWait = false;
    }
    return real(fds, count, timeout);
}

namespace {

// Letters and function keys: up to 38 triggers.
std::string keyName(int i) {
    return i < 26 ? std::string(1, char('a' + i)) : "F" + std::to_string(i - 25);
}

int ignoreErrors(Display *, XErrorEvent *) { return 0; }

class Desk {
public:
    explicit Desk(int count) {
        std::string text = "ignore-mask Num_Lock\nignore-mask Lock\n";
        for (int i = 0; i < count; ++i) {
            text += "trigger key " + keyName(i) + "\n";
            // Held elsewhere with Control, as window managers bind keys.
            KeyCode code = XKeysymToKeycode(other, XStringToKeysym(keyName(i).c_str()));
            XGrabKey(other, code, ControlMask, DefaultRootWindow(other.get()), True,
                     GrabModeAsync, GrabModeAsync);
        }
        XSync(other, False);
        settings.configurationFile = dir.write("rondurerc", text);
        settings.load(daemon);
        grabs = std::make_unique<TriggerGrabs>(daemon.get(), settings,
                                               [](const std::string &) {});
    }

    RondureTest::XServer server;
    RondureTest::TempDir dir;
    RondureTest::Connection daemon;
    RondureTest::Connection other;
    Settings settings;
    std::unique_ptr<TriggerGrabs> grabs;
};

template <class Body>
void measure(benchmark::State &state, Body body) {
    long trips = 0;
    for (auto _ : state) {
        long before = roundTrips;
        body();
        trips += roundTrips - before;
    }
    state.counters["trips/regrab"] = double(trips) / double(state.iterations());
}

void BM_RegrabBatched(benchmark::State &state) {
    Desk desk(int(state.range(0)));
    desk.grabs->grab();
    measure(state, [&] {
        desk.grabs->ungrab();
        desk.grabs->grab();
    });
}

// The same grabs, each followed by its own wait for the answer.
void BM_RegrabOneByOne(benchmark::State &state) {
    Desk desk(int(state.range(0)));
    Display *display = desk.daemon.get();
    Window root = DefaultRootWindow(display);
    std::vector<KeyCode> codes;
    for (int i = 0; i < state.range(0); ++i)
        codes.push_back(XKeysymToKeycode(display, XStringToKeysym(keyName(i).c_str())));
    const unsigned int locks[] = {0, Mod2Mask, LockMask, Mod2Mask | LockMask};
    XErrorHandler previous = XSetErrorHandler(ignoreErrors);
    measure(state, [&] {
        for (KeyCode code : codes)
            for (unsigned int mask : locks)
                XUngrabKey(display, code, mask, root);
        for (KeyCode code : codes) {
            XGrabKey(display, code, AnyModifier, root, True, GrabModeAsync, GrabModeAsync);
            XSync(display, False);
            for (unsigned int mask : locks) {
                XGrabKey(display, code, mask, root, True, GrabModeAsync, GrabModeAsync);
                XSync(display, False);
            }
        }
    });
    XSetErrorHandler(previous);
}

BENCHMARK(BM_RegrabBatched)->Arg(1)->Arg(10)->Arg(38)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RegrabOneByOne)->Arg(1)->Arg(10)->Arg(38)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
