// rondure and Gnome-Pie measured side by side in one run, on the same private
// desktops: trigger to first frame with 20, 200 and 1000 windows (and the
// floor beneath both: a client woken by the same key that maps a bare window
// where the menu opens and puts one image, and the same timed from its own
// map request), wake-ups
// and processor time while an open menu rests, resident set after ten
// openings (on a new X server and on one used before), and the start to
// the first frame.
#include <benchmark/benchmark.h>

#include "ChildProcess.h"
#include "Crowd.h"
#include "Contenders.h"
#include "Observer.h"
#include "XServer.h"

#include "../window/DesktopScenario.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <functional>
#include <memory>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace RondurePeer;

namespace {

const int windowCounts[] = {20, 200, 1000};
const int openings = 15;

// Xvfb, openbox and a crowd of client windows. Kept while benchmarks ask for
// the same desktop, so both programs meet the very same windows.
struct Desktop {
    Desktop(int count, const MenuContent &menu)
        : server(RondureTest::XServerOptions{true}), windows(count), content(menu) {
        // Windows come and go under the observer's feet (the peer's menus,
        // the manager's frames): errors about them are expected.
        RondureTest::useTolerantXErrors();
        crowd = std::make_unique<Crowd>(server.name(), count, content.windowInstances);
    }
    RondureTest::XServer server;
    int windows;
    MenuContent content;
    std::unique_ptr<Crowd> crowd;
};

std::unique_ptr<Desktop> current;

Desktop &desktop(int windows, const MenuContent &content) {
    if (!current || current->windows != windows || current->content.papirus != content.papirus) {
        current.reset();
        current = std::make_unique<Desktop>(windows, content);
    }
    return *current;
}

using Starter = std::function<std::unique_ptr<Contender>(const RondureTest::XServer &, const Home &,
                                                         const MenuContent &)>;

using Bench::median;

// Summed over every thread of the process: a toolkit's worker threads wake too.
struct ProcessCounts {
    long voluntary = 0, involuntary = 0, threads = 0;
    double cpuSeconds = 0;
};

long statusField(const std::string &status, const std::string &name) {
    auto at = status.find(name + ":");
    return at == std::string::npos ? 0 : std::stol(status.substr(at + name.size() + 1));
}

ProcessCounts processCounts(pid_t pid) {
    ProcessCounts counts;
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *dir = opendir(tasks.c_str());
    if (!dir)
        return counts;
    while (dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::string base = tasks + "/" + entry->d_name;
        std::string status = RondureTest::readProcessFile(base + "/status");
        if (status.empty())
            continue;
        counts.voluntary += statusField(status, "voluntary_ctxt_switches");
        counts.involuntary += statusField(status, "nonvoluntary_ctxt_switches");
        std::istringstream schedstat(RondureTest::readProcessFile(base + "/schedstat"));
        long long running = 0;
        schedstat >> running;
        counts.cpuSeconds += double(running) * 1e-9;
        ++counts.threads;
    }
    closedir(dir);
    return counts;
}

// Trigger to first frame, over `openings` openings with the menu closed in
// between. "default" is the twelve launchers and the open windows, "windows"
// the open windows alone, "launchers" the twelve alone: what an opening costs
// without the windows.
void firstFrame(benchmark::State &state, Starter start, int windows, const char *key,
                std::string label) {
    Desktop &d = desktop(windows, plainContent());
    Home home;
    auto contender = start(d.server, home, d.content);
    Observer observer(d.server.name(), *contender);
    if (!observer.warmUp(key)) {
        state.SkipWithError("the menu did not open within 20 s of the start");
        return;
    }
    std::vector<double> toMap, toFrame;
    // PEER_SCREENSHOTS=DIR keeps a picture of each menu once its last opening
    // is over (Gnome-Pie's first opening lists no windows yet).
    const char *pictures = getenv("PEER_SCREENSHOTS");
    for (auto _ : state) {
        Opening opening;
        if (!observer.open(key, opening)) {
            state.SkipWithError("no first frame of the menu within ten seconds");
            break;
        }
        if (pictures && toFrame.size() + 1 == size_t(openings)) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            d.server.screenshot(std::string(pictures) + "/" + label + ".png");
        }
        toFrame.push_back(opening.toFrame);
        toMap.push_back(opening.toMap);
        state.SetIterationTime(opening.toFrame);
        if (!observer.close(opening)) {
            state.SkipWithError("the menu did not close");
            break;
        }
    }
    state.counters["median_frame_us"] = median(toFrame) * 1e6;
    state.counters["median_map_us"] = median(toMap) * 1e6;
}

// Where and how large rondure's default menu opens on the desktop; false
// (and the state skipped) when it did not open.
bool rondurePlace(benchmark::State &state, Desktop &d, XWindowAttributes &menu) {
    Home home;
    auto rondure = startRondure(d.server, home, d.content);
    Observer observer(d.server.name(), *rondure);
    Opening opening;
    if (!observer.warmUp(defaultMenuKey) || !observer.open(defaultMenuKey, opening)) {
        state.SkipWithError("rondure's menu did not open");
        return false;
    }
    XGetWindowAttributes(observer.display(), opening.menu, &menu);
    observer.close(opening);
    return true;
}

// The floor under any opening by the trigger, on the same desktop and timed
// the same way: floor_client, woken by the key, maps a bare window of the
// size and place of rondure's menu and puts one image on it.
void floorClientFrame(benchmark::State &state, int windows) {
    Desktop &d = desktop(windows, plainContent());
    XWindowAttributes menu{};
    if (!rondurePlace(state, d, menu))
        return;
    firstFrame(state,
               [&menu](const RondureTest::XServer &server, const Home &, const MenuContent &) {
                   return startFloorClient(server, menu.x, menu.y, unsigned(menu.width),
                                           unsigned(menu.height));
               },
               windows, defaultMenuKey, "floor-woken-default-" + std::to_string(windows));
}

// The older floor, "map and put, from the map request": the same window and
// image by a client that is timed from its own map request
// (Scenario::BareWindow), so that neither the trigger's delivery nor a
// wake-up counts.
void floorFrame(benchmark::State &state, int windows) {
    Desktop &d = desktop(windows, plainContent());
    XWindowAttributes menu{};
    if (!rondurePlace(state, d, menu))
        return;
    Scenario::BareWindow bare(d.server.name(), menu.x, menu.y, unsigned(menu.width),
                              unsigned(menu.height));
    Scenario::timeFloor(state, [&](double &map, double &frame) { return bare.open(map, frame); });
}

// From starting the program to the first frame of its first opening, on 20
// windows: the trigger is pressed again every 50 ms until a menu maps (a
// program takes its key some time after it has started).
void startToFirstFrame(benchmark::State &state, Starter start) {
    Desktop &d = desktop(20, plainContent());
    std::vector<double> seconds;
    for (auto _ : state) {
        Home home;
        const auto began = Clock::now();
        auto contender = start(d.server, home, d.content);
        Observer observer(d.server.name(), *contender);
        Opening opening;
        bool opened = false;
        while (!opened && Clock::now() - began < std::chrono::seconds(20))
            opened = observer.open(defaultMenuKey, opening, 10.0, 0.05);
        if (!opened) {
            state.SkipWithError("the menu did not open within 20 s of the start");
            break;
        }
        seconds.push_back(std::chrono::duration<double>(opening.pressed - began).count() +
                          opening.toFrame);
        state.SetIterationTime(seconds.back());
        observer.close(opening);
    }
    state.counters["median_start_us"] = median(seconds) * 1e6;
}

// Ten seconds with the menu open and the pointer resting on it.
void resting(benchmark::State &state, Starter start, int windows) {
    Desktop &d = desktop(windows, plainContent());
    Home home;
    auto contender = start(d.server, home, d.content);
    Observer observer(d.server.name(), *contender);
    if (!observer.warmUp(defaultMenuKey)) {
        state.SkipWithError("the menu did not open within 20 s of the start");
        return;
    }
    for (auto _ : state) {
        Opening opening;
        if (!observer.open(defaultMenuKey, opening)) {
            state.SkipWithError("no first frame of the menu within ten seconds");
            break;
        }
        // Both programs animate the opening: count only once it is over.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ProcessCounts before = processCounts(contender->pid());
        auto began = Clock::now();
        int frames = observer.countFrames(opening.menu, 10.0);
        ProcessCounts after = processCounts(contender->pid());
        double seconds = std::chrono::duration<double>(Clock::now() - began).count();
        if (!observer.viewable(opening.menu)) {
            state.SkipWithError("the menu closed by itself while resting");
            break;
        }
        state.counters["voluntary"] = double(after.voluntary - before.voluntary);
        state.counters["involuntary"] = double(after.involuntary - before.involuntary);
        state.counters["cpu_ms"] = (after.cpuSeconds - before.cpuSeconds) * 1e3;
        state.counters["cpu_percent"] = 100 * (after.cpuSeconds - before.cpuSeconds) / seconds;
        state.counters["threads"] = double(after.threads);
        state.counters["frames"] = double(frames);
        observer.close(opening);
    }
}

// Resident set after ten openings of the default menu, 20 windows of
// programs whose icons the Papirus theme has. The first GTK program on an X
// server probes OpenGL to choose its visual (which maps the GL driver) and
// leaves the choice on the root window for every GTK program after it: so
// each program is measured `firstOnServer`, on a new X server, and
// otherwise on a server where it has started once before, unmeasured.
void residentSet(benchmark::State &state, Starter start, bool firstOnServer) {
    if (firstOnServer)
        current.reset();
    Desktop &d = desktop(20, papirusContent());
    if (!firstOnServer) {
        Home before;
        start(d.server, before, d.content);
    }
    Home home;
    auto contender = start(d.server, home, d.content);
    Observer observer(d.server.name(), *contender);
    for (auto _ : state) {
        long atStart = RondureTest::residentKiB(contender->pid());
        // The warm-up is the first of the ten.
        if (!observer.warmUp(defaultMenuKey)) {
            state.SkipWithError("the menu did not open within 20 s of the start");
            return;
        }
        for (int i = 1; i < 10; ++i) {
            Opening opening;
            if (!observer.open(defaultMenuKey, opening) || !observer.close(opening)) {
                state.SkipWithError("an opening failed");
                return;
            }
        }
        state.counters["rss_start_kib"] = double(atStart);
        state.counters["rss_kib"] = double(RondureTest::residentKiB(contender->pid()));
    }
}

// Children of ours that outlived their owners (the subreaper makes every
// descendant ours): named and ended, so a run leaves nothing behind.
int endStrays() {
    int strays = 0;
    for (pid_t pid : RondureTest::findChildren({})) {
        std::string command = RondureTest::readProcessFile("/proc/" + std::to_string(pid) + "/cmdline");
        for (auto &c : command)
            c = c ? c : ' ';
        fprintf(stderr, "stray process %d left running: %s\n", int(pid), command.c_str());
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        ++strays;
    }
    return strays;
}

}  // namespace

int main(int argc, char **argv) {
    struct Program {
        const char *name;
        Starter start;
    };
    std::vector<Program> programs{{"rondure", startRondure}};
    if (gnomePieBinary().empty())
        fprintf(stderr, "gnome-pie is not installed (Debian package gnome-pie): "
                        "measuring rondure alone, with nothing beside it.\n");
    else
        programs.push_back({"gnome-pie", startGnomePie});

    // First, on the first desktop of 20 windows, which the openings use next.
    for (const auto &program : programs)
        benchmark::RegisterBenchmark((std::string("StartToFirstFrame/") + program.name + "/20").c_str(),
                                     startToFirstFrame, program.start)
            ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

    for (int windows : windowCounts) {
        for (const auto &[menu, key] : {std::pair<const char *, const char *>{"default", defaultMenuKey},
                                        {"windows", windowListKey},
                                        {"launchers", launchersKey}})
            for (const auto &program : programs) {
                std::string label = std::string(program.name) + "-" + menu + "-" + std::to_string(windows);
                benchmark::RegisterBenchmark(
                    (std::string("FirstFrame/") + program.name + "/" + menu + "/" +
                     std::to_string(windows)).c_str(),
                    firstFrame, program.start, windows, key, label)
                    ->UseManualTime()->Iterations(openings)->Unit(benchmark::kMicrosecond);
            }
        benchmark::RegisterBenchmark(("FirstFrame/floor-woken/default/" + std::to_string(windows)).c_str(),
                                     floorClientFrame, windows)
            ->UseManualTime()->Iterations(openings)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("FirstFrame/floor/default/" + std::to_string(windows)).c_str(),
                                     floorFrame, windows)
            ->UseManualTime()->Iterations(openings)->Unit(benchmark::kMicrosecond);
        for (const auto &program : programs)
            benchmark::RegisterBenchmark(
                (std::string("Resting/") + program.name + "/" + std::to_string(windows)).c_str(),
                resting, program.start, windows)
                ->Iterations(1)->Unit(benchmark::kSecond);
    }
    // Gnome-Pie draws the Papirus icons themselves, so without the theme its
    // figure would mean something else.
    bool papirus = access("/usr/share/icons/Papirus/index.theme", R_OK) == 0;
    if (!papirus)
        fprintf(stderr, "the Papirus icon theme is not installed (Debian package "
                        "papirus-icon-theme): no resident set of Gnome-Pie.\n");
    for (bool firstOnServer : {true, false})
        for (const auto &program : programs)
            if (papirus || std::string(program.name) == "rondure")
                benchmark::RegisterBenchmark((std::string("ResidentSet/") + program.name +
                                              (firstOnServer ? "/papirus-new-server/20" : "/papirus/20"))
                                                 .c_str(),
                                             residentSet, program.start, firstOnServer)
                    ->Iterations(1)->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    current.reset();
    return endStrays() ? 1 : 0;
}
