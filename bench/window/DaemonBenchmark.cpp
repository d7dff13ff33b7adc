// The running daemon measured from outside, under openbox: trigger to first
// frame with 20, 200 and 1000 client windows (and with every processor
// busy, with its 99th percentile), with the daemon's processor time for it,
// beside the floor client woken by a key of its own as the daemon is, and the
// X server's own share (map and put, from the map request); wake-ups and processor use while
// the menu rests, the cost of a busy desktop while no menu is shown, and
// resident memory after repeated openings; openings with the digit hints and
// the outline beside openings without. With RONDURE_BASELINE_BINARY
// naming another rondure, each is measured for it too, side by side.
#include <benchmark/benchmark.h>

#include "DesktopScenario.h"
#include "LauncherMenu.h"

#include "Input.h"

#include "../../tests/e2e/Daemon.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace RondureTest;

namespace {

// This build's daemon, and the baseline when one is named.
std::vector<std::string> binaries;

std::string variantName(size_t variant) { return variant == 0 ? "this build" : "baseline"; }

// A desktop with `windows` client windows and a daemon of that menu on F12.
struct Desktop {
    Desktop(size_t windows, size_t variant, const std::string &extra = "")
        : server(XServerOptions{true}), clients(server.name()) {
        if (!clients.grow(windows))
            throw std::runtime_error("the window manager did not list every window");
        daemon = settledDaemon(server, dir, launcherMenu(dir, "trigger key F12\n", extra), binaries.at(variant));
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
    Scenario::ClientWindows clients;
    std::unique_ptr<Daemon> daemon;
};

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

// Trigger (an XTest key press from a separate client) to the menu's map and
// to its first damage: medians (and the 99th percentile of the frame) as
// counters. The third argument 1 keeps every processor busy meanwhile.
void BM_OpenLatency(benchmark::State &state) {
    const size_t windows = size_t(state.range(0));
    Desktop desktop(windows, size_t(state.range(1)));
    std::unique_ptr<BusyProcessors> load;
    if (state.range(2)) {
        load = std::make_unique<BusyProcessors>();
        if (!load->running()) {
            state.SkipWithError("stress-ng did not start");
            return;
        }
    }
    state.SetLabel(variantName(size_t(state.range(1))) + (load ? ", every processor busy" : ""));
    Scenario::Opening opening(desktop.server.name(), desktop.daemon->menuWindow());
    std::vector<double> toMap, toFrame;
    const pid_t pid = desktop.daemon->pid();
    long cpu = 0;
    for (auto _ : state) {
        double map = 0, frame = 0;
        const long before = Scenario::cpuNanoseconds(pid);
        const bool seen = opening.press("F12", 500, 400, map, frame);
        cpu += Scenario::cpuNanoseconds(pid) - before;
        if (!seen) {
            state.SkipWithError("no map or no damage of the menu window");
            break;
        }
        toMap.push_back(map);
        toFrame.push_back(frame);
        state.SetIterationTime(frame);
        desktop.close();
    }
    state.counters["windows"] = double(windows);
    state.counters["median_frame_us"] = Scenario::median(toFrame) * 1e6;
    state.counters["p99_frame_us"] = percentile(toFrame, 0.99) * 1e6;
    state.counters["median_map_us"] = Scenario::median(toMap) * 1e6;
    // The daemon's processor time from the trigger to the first frame.
    state.counters["daemon_cpu_us"] = toFrame.empty() ? 0 : double(cpu) / 1e3 / double(toFrame.size());
}

// Openings with the digit hints and the outline against openings without:
// two daemons of this build on one desktop of 20 windows, on F12 and F11,
// one opening of each in turn, each first every other time; the medians of
// both, their ratio, and the daemons' processor time. The item the
// key-opened ring selects holds windows, so its outline is drawn. Argument
// 1 and 2 measure hints alone and the outline alone, 3 the same
// configuration twice (what the ratio is without any difference).
void BM_OpenLatencyWithHintsAndOutline(benchmark::State &state) {
    const char *lines[] = {"hints 1\noutline 1\nkey-numbers ShowNext\n", "hints 1\n",
                           "outline 1\n", ""};
    const char *labels[] = {"hints and outline", "hints", "outline", "the same twice"};
    state.SetLabel(labels[state.range(0)]);
    Desktop desktop(20, 0);
    TempDir otherDir;
    std::unique_ptr<Daemon> picking = settledDaemon(
        desktop.server, otherDir, launcherMenu(otherDir, "trigger key F11\n", lines[state.range(0)]),
        binaries.at(0));
    Daemon &plain = *desktop.daemon;
    Display *display = desktop.server.display();
    if (state.range(0) != 1 && state.range(0) != 3) {
        // The outline must show, or there is nothing to measure: the window
        // right below the menu is one of its sides.
        movePointer(display, 500, 400);
        typeKey(display, "F11");
        picking->waitOpened();
        const bool outlined = waitFor([&] {
            Window root, parent, *children = nullptr;
            unsigned n = 0;
            XQueryTree(display, desktop.server.root(), &root, &parent, &children, &n);
            std::vector<Window> order(children, children + n);
            if (children)
                XFree(children);
            auto menu = std::find(order.begin(), order.end(), picking->menuWindow());
            XWindowAttributes below;
            return menu != order.end() && menu != order.begin() &&
                   XGetWindowAttributes(display, *(menu - 1), &below) && below.override_redirect &&
                   below.map_state == IsViewable;
        });
        movePointer(display, 1000, 20);
        picking->waitClosed();
        if (!outlined) {
            state.SkipWithError("the outline did not show");
            return;
        }
    }
    Scenario::Opening plainOpening(desktop.server.name(), plain.menuWindow());
    Scenario::Opening pickingOpening(desktop.server.name(), picking->menuWindow());
    std::vector<double> plainFrames, pickingFrames;
    long plainCpu = 0, pickingCpu = 0;
    bool plainFirst = true;
    for (auto _ : state) {
        double map = 0, plainFrame = 0, pickingFrame = 0;
        bool plainSeen = true, pickingSeen = true;
        auto open = [&](Daemon &daemon, Scenario::Opening &opening, const char *key,
                        double &frame, long &cpu) {
            const long before = Scenario::cpuNanoseconds(daemon.pid());
            const bool seen = opening.press(key, 500, 400, map, frame);
            cpu += Scenario::cpuNanoseconds(daemon.pid()) - before;
            movePointer(display, 1000, 20);
            daemon.waitClosed();
            return seen;
        };
        if (plainFirst) {
            plainSeen = open(plain, plainOpening, "F12", plainFrame, plainCpu);
            pickingSeen = open(*picking, pickingOpening, "F11", pickingFrame, pickingCpu);
        } else {
            pickingSeen = open(*picking, pickingOpening, "F11", pickingFrame, pickingCpu);
            plainSeen = open(plain, plainOpening, "F12", plainFrame, plainCpu);
        }
        plainFirst = !plainFirst;
        if (!plainSeen || !pickingSeen) {
            state.SkipWithError("no map or no damage of a menu window");
            break;
        }
        plainFrames.push_back(plainFrame);
        pickingFrames.push_back(pickingFrame);
        state.SetIterationTime(pickingFrame);
    }
    picking->stop();
    const double n = double(std::max<size_t>(pickingFrames.size(), 1));
    state.counters["plain_median_frame_us"] = Scenario::median(plainFrames) * 1e6;
    state.counters["picking_median_frame_us"] = Scenario::median(pickingFrames) * 1e6;
    state.counters["ratio"] = Scenario::median(pickingFrames) / Scenario::median(plainFrames);
    state.counters["plain_daemon_cpu_us"] = double(plainCpu) / 1e3 / n;
    state.counters["picking_daemon_cpu_us"] = double(pickingCpu) / 1e3 / n;
}

// Where and how large the daemon's menu opens on the desktop.
XWindowAttributes menuPlace(Desktop &desktop) {
    desktop.open();
    XWindowAttributes menu;
    XGetWindowAttributes(desktop.server.display(), desktop.daemon->menuWindow(), &menu);
    desktop.close();
    return menu;
}

// The floor under an opening by a key on the same desktops, timed as
// BM_OpenLatency times the menu: floor_client, woken by F10 as the daemon
// is by F12, maps a bare window where the menu opens, of its size, and puts
// one image (Scenario::FloorClient).
void BM_FloorClient(benchmark::State &state) {
    Desktop desktop(size_t(state.range(0)), 0);
    const XWindowAttributes menu = menuPlace(desktop);
    Scenario::FloorClient floor(FLOOR_CLIENT_BINARY, desktop.server.name(), "F10", "F9", menu.x,
                                menu.y, unsigned(menu.width), unsigned(menu.height));
    Scenario::timeFloor(state,
                        [&](double &map, double &frame) { return floor.open(500, 400, map, frame); });
    state.counters["windows"] = double(state.range(0));
}

// The X server's own share of an opening, "map and put, from the map
// request": a bare window where the menu opens, of its size, timed from its
// own map request (Scenario::BareWindow), without the trigger's delivery and
// the wake-up that BM_OpenLatency and BM_FloorClient count.
void BM_ServerMap(benchmark::State &state) {
    Desktop desktop(size_t(state.range(0)), 0);
    const XWindowAttributes menu = menuPlace(desktop);
    Scenario::BareWindow bare(desktop.server.name(), menu.x, menu.y, unsigned(menu.width),
                              unsigned(menu.height));
    Scenario::timeFloor(state, [&](double &map, double &frame) { return bare.open(map, frame); });
    state.counters["windows"] = double(state.range(0));
}

// Ten seconds with the menu open and the pointer resting: the daemon's
// wake-ups (voluntary and involuntary context switches) and its processor
// time as a share of one processor.
void BM_RestingMenu(benchmark::State &state) {
    Desktop desktop(20, size_t(state.range(0)));
    state.SetLabel(variantName(size_t(state.range(0))));
    const pid_t pid = desktop.daemon->pid();
    for (auto _ : state) {
        desktop.open();
        // Let the opening animation end before counting.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        long switches = Scenario::contextSwitches(pid);
        long before = Scenario::cpuNanoseconds(pid);
        auto start = Scenario::Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        double seconds = std::chrono::duration<double>(Scenario::Clock::now() - start).count();
        state.counters["wakeups"] = double(Scenario::contextSwitches(pid) - switches);
        state.counters["cpu_percent"] =
            100.0 * double(Scenario::cpuNanoseconds(pid) - before) / (seconds * 1e9);
        desktop.close();
    }
}

// No menu shown on a desktop of 20 windows: the daemon's processor time and
// wake-ups for 1,000 title changes (with and without a title pattern that
// makes titles matter), and for 100 windows made, managed and destroyed.
void BM_BusyDesktop(benchmark::State &state) {
    const size_t variant = size_t(state.range(0));
    const int work = int(state.range(1));
    const char *names[] = {"1000 titles, unused", "1000 titles, used", "100 windows"};
    Desktop desktop(20, variant, work == 1 ? "alias title \"app1 *\" app1\n" : "");
    state.SetLabel(variantName(variant) + ", " + names[work]);
    const pid_t pid = desktop.daemon->pid();
    for (auto _ : state) {
        if (!Scenario::restsFor(pid, 0.3)) {
            state.SkipWithError("the daemon does not rest");
            break;
        }
        long switches = Scenario::contextSwitches(pid);
        long before = Scenario::cpuNanoseconds(pid);
        if (work == 2) {
            if (!desktop.clients.comeAndGo(100)) {
                state.SkipWithError("the window manager did not list every window");
                break;
            }
        } else {
            desktop.clients.retitle(1000);
        }
        Scenario::restsFor(Scenario::windowManagerPid(), 0.3);
        Scenario::restsFor(pid, 0.3);
        state.counters["daemon_cpu_ms"] = double(Scenario::cpuNanoseconds(pid) - before) / 1e6;
        state.counters["wakeups"] = double(Scenario::contextSwitches(pid) - switches);
    }
}

// Resident set after starting and after ten openings of the twelve launchers.
void BM_ResidentSet(benchmark::State &state) {
    Desktop desktop(20, 0);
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

int main(int argc, char **argv) {
    binaries.push_back(RONDURE_BINARY);
    if (const char *baseline = getenv("RONDURE_BASELINE_BINARY"))
        binaries.push_back(baseline);
    for (int windows : {20, 200, 1000})
        for (size_t variant = 0; variant < binaries.size(); ++variant)
            benchmark::RegisterBenchmark("BM_OpenLatency", BM_OpenLatency)
                ->Args({windows, long(variant), 0})
                ->UseManualTime()
                ->Iterations(15)
                ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_OpenLatencyWithHintsAndOutline",
                                 BM_OpenLatencyWithHintsAndOutline)
        ->DenseRange(0, 3)
        ->UseManualTime()
        ->Iterations(100)
        ->Unit(benchmark::kMicrosecond);
    for (int windows : {20, 200, 1000})
        benchmark::RegisterBenchmark("BM_FloorClient", BM_FloorClient)
            ->Arg(windows)
            ->UseManualTime()
            ->Iterations(15)
            ->Unit(benchmark::kMicrosecond);
    for (int windows : {20, 200, 1000})
        benchmark::RegisterBenchmark("BM_ServerMap", BM_ServerMap)
            ->Arg(windows)
            ->UseManualTime()
            ->Iterations(15)
            ->Unit(benchmark::kMicrosecond);
    // Idle and loaded side by side, with openings enough for a percentile.
    for (int busy : {0, 1})
        benchmark::RegisterBenchmark("BM_OpenLatencyUnderLoad", BM_OpenLatency)
            ->Args({20, 0, busy})
            ->UseManualTime()
            ->Iterations(200)
            ->Unit(benchmark::kMicrosecond);
    for (size_t variant = 0; variant < binaries.size(); ++variant)
        benchmark::RegisterBenchmark("BM_RestingMenu", BM_RestingMenu)
            ->Arg(long(variant))
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    for (int work = 0; work < 3; ++work)
        for (size_t variant = 0; variant < binaries.size(); ++variant)
            benchmark::RegisterBenchmark("BM_BusyDesktop", BM_BusyDesktop)
                ->Args({long(variant), work})
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ResidentSet", BM_ResidentSet)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
