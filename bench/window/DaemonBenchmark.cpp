// The running daemon measured from outside, under openbox with 20 client
// windows: trigger to first frame (idle, and with every processor busy),
// processor use while the menu rests, and resident memory after repeated
// openings.
#include <benchmark/benchmark.h>

#include "ClientWindow.h"
#include "Input.h"
#include "TempDir.h"
#include "Wait.h"
#include "XServer.h"

#include "../../tests/e2e/Daemon.h"

#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <memory>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

using namespace RondureTest;
using Clock = std::chrono::steady_clock;

namespace {

// One desktop with 20 managed windows and a daemon whose menu has twelve
// launchers with 48-pixel icons; F12 opens it. A key binding, as in most
// configurations, makes the menu grab the keyboard and the pointer.
struct Desktop {
    Desktop() : server(XServerOptions{true}) {
        std::string icons = dir.path() + "/icons/";
        mkdir(icons.c_str(), 0755);
        std::string lines;
        for (int i = 0; i < 12; ++i) {
            std::string name = "app" + std::to_string(i);
            writeIcon(icons + name + ".png", 48, 0xff000000u | (0x0b1d2fu * (i + 1)));
            lines += "icon " + name + " true\n";
        }
        for (int i = 0; i < 20; ++i) {
            ClientOptions options;
            options.title = "client " + std::to_string(i);
            options.instance = "app" + std::to_string(i % 12);
            options.x = 20 * i;
            options.y = 15 * i;
            clients.push_back(std::make_unique<ClientWindow>(options));
        }
        daemon = std::make_unique<Daemon>(
            server, dir, "path " + icons + "\ntrigger key F12\nkey Escape Disappear\nmenu\n" + lines + "end\n");
    }
    ~Desktop() { daemon->stop(); }

    // Opens the menu with the pointer resting at 500, 400.
    void open() {
        movePointer(server.display(), 500, 400);
        typeKey(server.display(), "F12");
        daemon->waitOpened();
    }
    // Leaving the window closes it (fitts is off).
    void close() {
        movePointer(server.display(), 1000, 20);
        daemon->waitClosed();
    }

    XServer server;
    TempDir dir;
    std::vector<std::unique_ptr<ClientWindow>> clients;
    std::unique_ptr<Daemon> daemon;
};

// Waits for the first event of `type` about `window` on the connection;
// false after five seconds (a busy machine may hold the daemon back long).
bool awaitEvent(Display *display, int type, Window window, Clock::time_point &when) {
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            Window about = event.type == MapNotify ? event.xmap.window
                                                   : reinterpret_cast<XAnyEvent &>(event).window;
            if (event.type == type && about == window) {
                when = Clock::now();
                return true;
            }
        }
        pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
        poll(&descriptor, 1, 100);
    }
    return false;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The nearest-rank percentile: the smallest value that `share` of all reach.
double percentile(std::vector<double> values, double share) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t rank = size_t(std::ceil(share * double(values.size())));
    return values[std::min(values.size(), std::max<size_t>(rank, 1)) - 1];
}

// stress-ng spinning on every processor, for as long as the object lives.
class BusyProcessors {
public:
    BusyProcessors() {
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            execlp("stress-ng", "stress-ng", "--cpu", "0", "--timeout", "600s", "--quiet",
                   static_cast<char *>(nullptr));
            _exit(127);
        }
        // Measured only once every worker spins.
        const long processors = sysconf(_SC_NPROCESSORS_ONLN);
        waitFor([&] { return workers() >= processors || waitpid(pid, nullptr, WNOHANG) == pid; },
                10.0);
    }
    ~BusyProcessors() {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    bool running() const { return workers() > 0; }

private:
    long workers() const {
        std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                               "/children");
        long count = 0;
        for (pid_t child; children >> child;)
            ++count;
        return count;
    }
    pid_t pid;
};

// Trigger to the first damage of the menu window; the median and the 99th
// percentile of that, and the median of trigger to map, are counters beside
// the mean. With the argument 1 every processor is kept busy meanwhile.
void BM_OpenLatency(benchmark::State &state) {
    Desktop desktop;
    std::unique_ptr<BusyProcessors> load;
    if (state.range(0)) {
        load = std::make_unique<BusyProcessors>();
        if (!load->running()) {
            state.SkipWithError("stress-ng did not start");
            return;
        }
    }
    Display *display = XOpenDisplay(desktop.server.name().c_str());
    int damageEvent, damageError;
    XDamageQueryExtension(display, &damageEvent, &damageError);
    Window menu = desktop.daemon->menuWindow();
    Damage damage = XDamageCreate(display, menu, XDamageReportNonEmpty);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    KeyCode f12 = XKeysymToKeycode(display, XStringToKeysym("F12"));
    std::vector<double> toMap, toFrame;
    for (auto _ : state) {
        XTestFakeMotionEvent(display, DefaultScreen(display), 500, 400, CurrentTime);
        XDamageSubtract(display, damage, None, None);
        XSync(display, True);
        auto start = Clock::now();
        XTestFakeKeyEvent(display, f12, True, CurrentTime);
        XFlush(display);
        Clock::time_point mapped, drawn;
        bool seen = awaitEvent(display, MapNotify, menu, mapped) &&
                    awaitEvent(display, damageEvent + XDamageNotify, menu, drawn);
        XTestFakeKeyEvent(display, f12, False, CurrentTime);
        XFlush(display);
        if (!seen) {
            state.SkipWithError("no map or no damage of the menu window");
            break;
        }
        toFrame.push_back(std::chrono::duration<double>(drawn - start).count());
        toMap.push_back(std::chrono::duration<double>(mapped - start).count());
        state.SetIterationTime(toFrame.back());
        desktop.close();
    }
    state.counters["median_frame_us"] = benchmark::Counter(median(toFrame) * 1e6);
    state.counters["p99_frame_us"] = benchmark::Counter(percentile(toFrame, 0.99) * 1e6);
    state.counters["median_map_us"] = benchmark::Counter(median(toMap) * 1e6);
    XDamageDestroy(display, damage);
    XCloseDisplay(display);
}

long cpuNanoseconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/schedstat");
    long running = 0;
    file >> running;
    return running;
}

// Processor time of the daemon over ten seconds with the menu open and the
// pointer resting, as a share of one processor.
void BM_CpuWhileResting(benchmark::State &state) {
    Desktop desktop;
    for (auto _ : state) {
        desktop.open();
        // Let the opening animation end before counting.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        long before = cpuNanoseconds(desktop.daemon->pid());
        auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        long used = cpuNanoseconds(desktop.daemon->pid()) - before;
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["cpu_percent"] = benchmark::Counter(100.0 * used / (seconds * 1e9));
        desktop.close();
    }
}

// Resident set after starting and after ten openings of the twelve launchers.
void BM_ResidentSet(benchmark::State &state) {
    Desktop desktop;
    for (auto _ : state) {
        long atStart = residentKiB(desktop.daemon->pid());
        for (int i = 0; i < 10; ++i) {
            desktop.open();
            desktop.close();
        }
        state.counters["rss_start_kib"] = benchmark::Counter(double(atStart));
        state.counters["rss_kib"] = benchmark::Counter(double(residentKiB(desktop.daemon->pid())));
    }
}

}  // namespace

// Idle first, then busy, in one run; enough openings for a 99th percentile.
BENCHMARK(BM_OpenLatency)->ArgName("busy")->Arg(0)->Arg(1)->UseManualTime()->Iterations(200)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CpuWhileResting)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ResidentSet)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
