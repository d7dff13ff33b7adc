// An opening chosen through three conditional triggers of one key against a
// plain trigger, on two desktops of 200 windows under openbox, side by side:
// the daemon's round trips per opening (counted with strace in a phase of
// their own) and trigger to first frame, alternating between the two.
#include <benchmark/benchmark.h>

#include "DesktopScenario.h"
#include "LauncherMenu.h"

#include "Input.h"

#include "../../tests/e2e/Daemon.h"

#include <csignal>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

using namespace RondureTest;

namespace {

// Two that fail, pointer and title, the costliest to gather, then one that
// holds: the same menu as the plain trigger opens.
const char *const conditional =
    "trigger menu none key F12 if pointer nothing-has-this-class\n"
    "trigger menu none key F12 if focused-title nothing-has-this-title\n"
    "trigger key F12 if area 0 0 4000 4000\n";
const char *const plain = "trigger key F12\n";

struct Desktop {
    Desktop(size_t windows, const std::string &triggers)
        : server(XServerOptions{true}), clients(server.name()) {
        if (!clients.grow(windows))
            throw std::runtime_error("the window manager did not list every window");
        daemon = settledDaemon(server, dir,
                               launcherMenu(dir, triggers) + "menu none\nicon app0 true\nend\n");
    }
    ~Desktop() { daemon->stop(); }

    // One opening at the pointer's place, timed, then closed again.
    bool open(double &toFrame) {
        Scenario::Opening opening(server.name(), daemon->menuWindow());
        double toMap = 0;
        const bool seen = opening.press("F12", 500, 400, toMap, toFrame);
        movePointer(server.display(), 1000, 20);
        daemon->waitClosed();
        return seen;
    }

    XServer server;
    TempDir dir;
    Scenario::ClientWindows clients;
    std::unique_ptr<Daemon> daemon;
};

// The round trips of `pid` while `body` runs: waits for input alone (poll
// without POLLOUT) that follow a send (writev), as Xlib and XCB make them.
// -1 when strace cannot trace.
long roundTripsDuring(pid_t pid, const std::string &log, const std::function<void()> &body) {
    pid_t tracer = fork();
    if (tracer == 0) {
        execlp("strace", "strace", "-qq", "-e", "trace=writev,poll", "-o", log.c_str(), "-p",
               std::to_string(pid).c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    const bool attached = waitFor([&] {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.compare(0, 10, "TracerPid:") == 0)
                return std::stol(line.substr(10)) != 0;
        return false;
    }, 10.0);
    if (attached)
        body();
    kill(tracer, SIGINT);
    waitpid(tracer, nullptr, 0);
    if (!attached)
        return -1;
    std::ifstream trace(log);
    long trips = 0;
    bool sent = false;
    for (std::string line; std::getline(trace, line);) {
        if (line.compare(0, 7, "writev(") == 0)
            sent = true;
        else if (line.compare(0, 5, "poll(") == 0 && line.find("POLLOUT") == std::string::npos) {
            trips += sent;
            sent = false;
        }
    }
    return trips;
}

void BM_ConditionalOpening(benchmark::State &state) {
    const size_t windows = size_t(state.range(0));
    Desktop withPlain(windows, plain);
    Desktop withConditions(windows, conditional);
    Desktop *desktops[] = {&withPlain, &withConditions};

    // Round trips first, apart: strace slows every call it sees.
    const int traced = 10;
    long trips[2] = {0, 0};
    for (int d = 0; d < 2; ++d) {
        double ignored;
        desktops[d]->open(ignored);  // the first opening reads what later ones keep
        trips[d] = roundTripsDuring(desktops[d]->daemon->pid(), desktops[d]->dir.file("trace"), [&] {
            for (int i = 0; i < traced; ++i)
                desktops[d]->open(ignored);
        });
        if (trips[d] < 0) {
            state.SkipWithError("strace cannot trace the daemon");
            return;
        }
        Scenario::restsFor(desktops[d]->daemon->pid(), 0.3);
    }

    std::vector<double> frames[2];
    for (auto _ : state) {
        for (int d = 0; d < 2; ++d) {
            double frame = 0;
            if (!desktops[d]->open(frame)) {
                state.SkipWithError("no map or no damage of the menu window");
                return;
            }
            frames[d].push_back(frame);
        }
        state.SetIterationTime(frames[1].back());
    }
    const double plainFrame = Scenario::median(frames[0]);
    const double conditionalFrame = Scenario::median(frames[1]);
    state.counters["windows"] = double(windows);
    state.counters["plain_trips_per_opening"] = double(trips[0]) / traced;
    state.counters["conditional_trips_per_opening"] = double(trips[1]) / traced;
    state.counters["plain_median_frame_us"] = plainFrame * 1e6;
    state.counters["conditional_median_frame_us"] = conditionalFrame * 1e6;
    state.counters["conditional_to_plain"] = plainFrame > 0 ? conditionalFrame / plainFrame : 0;
}

}  // namespace

BENCHMARK(BM_ConditionalOpening)
    ->Arg(200)
    ->UseManualTime()
    ->Iterations(60)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
