// The example configuration measured from outside, under openbox with 20
// windows of programs the Papirus theme has icons for: on a desktop using
// that theme beside the same menu drawn from PNG files, from the start to the
// first frame of the first opening, and the openings after it; and 20
// programs that start while the daemon runs.
#include <benchmark/benchmark.h>

#include "DesktopScenario.h"

#include "ClientWindow.h"
#include "IconFixture.h"
#include "Input.h"
#include "TempDir.h"
#include "Wait.h"
#include "XServer.h"

#include "../../tests/e2e/Daemon.h"

#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace RondureTest;
using Clock = std::chrono::steady_clock;

namespace {

// Programs whose icons the Papirus theme has, one window each.
const char *const programs[] = {
    "xterm", "thunar", "mousepad", "galculator", "xclock", "xcalc", "vlc", "gimp", "inkscape",
    "libreoffice-writer", "evince", "geany", "htop", "gedit", "org.xfce.terminal", "transmission",
    "audacity", "blender", "chromium", "thunderbird",
};
// The icon names the example configuration's launchers and tools use.
const char *const launcherIcons[] = {
    "utilities-terminal", "firefox-esr", "system-file-manager", "accessories-text-editor",
    "applications-utilities", "view-fullscreen", "go-bottom", "window-close",
};

enum class Pictures { papirus, png };

// The example configuration, with F12 as one more trigger, under openbox
// with 20 windows of the programs above: on a desktop whose settings manager
// names Papirus, or with 72-pixel PNG files of every name in an icon
// directory (the size the ring draws at most, as the SVG files are drawn).
// The installed themes and desktop entries are read; every start of the
// daemon gets a cache directory of its own, empty.
struct ExampleDesktop {
    // `windows` false: the programs start later, through startPrograms().
    explicit ExampleDesktop(Pictures kind, bool windows = true) : server(XServerOptions{true}), pictures(kind) {
        header = "trigger key F12\n";
        if (pictures == Pictures::papirus) {
            manager = std::make_unique<SettingsManager>(server.name(), "Papirus");
        } else {
            std::string icons = dir.path() + "/icons/";
            mkdir(icons.c_str(), 0755);
            uint32_t colour = 0x0b1d2f;
            for (const char *name : programs)
                writeIcon(icons + name + ".png", 72, 0xff000000u | (colour += 0x0b1d2f));
            for (const char *name : launcherIcons)
                writeIcon(icons + name + ".png", 72, 0xff000000u | (colour += 0x0b1d2f));
            header += "path " + icons + "\n";
        }
        if (windows)
            startPrograms();
    }
    // One window of each program, all mapped at once; returns once the
    // window manager has taken them all.
    void startPrograms() {
        for (size_t i = 0; i < sizeof programs / sizeof *programs; ++i) {
            ClientOptions options;
            options.title = std::string(programs[i]) + " window";
            options.instance = programs[i];
            options.className = std::string(1, char(toupper(programs[i][0]))) + (programs[i] + 1);
            options.x = 20 * int(i);
            options.y = 15 * int(i);
            options.waitManaged = false;
            clients.push_back(std::make_unique<ClientWindow>(options));
        }
        waitFor([&] {
            return std::all_of(clients.begin(), clients.end(),
                               [&](const auto &client) { return isManaged(server.display(), client->id()); });
        });
    }
    void stopPrograms() { clients.clear(); }
    // Seconds until the daemon has drawn ahead what it found to draw.
    double settle() {
        auto begin = Clock::now();
        waitFor([&] { return daemon->settled(); }, 10.0, 200);
        return std::chrono::duration<double>(Clock::now() - begin).count();
    }
    ~ExampleDesktop() {
        if (daemon)
            daemon->stop();
    }
    // A new daemon with an empty cache; the seconds until it waits for triggers.
    double start() {
        if (daemon)
            daemon->stop();
        daemon.reset();
        const std::string cache = dir.path() + "/cache-" + std::to_string(++starts);
        std::map<std::string, std::string> environment{{"XDG_DATA_DIRS", "/usr/local/share:/usr/share"},
                                                       {"XDG_CACHE_HOME", cache}};
        const std::string configuration =
            header + RondureTest::readFile(std::string(RONDURE_SOURCE_DIR) + "/examples/rondurerc");
        auto begin = Clock::now();
        daemon = std::make_unique<Daemon>(server, dir, configuration, environment);
        waitFor([&] { return daemon->idle(); }, 10.0, 200);
        return std::chrono::duration<double>(Clock::now() - begin).count();
    }
    void close() {
        movePointer(server.display(), 1000, 20);
        daemon->waitClosed();
    }

    XServer server;
    TempDir dir;
    Pictures pictures;
    std::string header;
    std::unique_ptr<SettingsManager> manager;
    std::vector<std::unique_ptr<ClientWindow>> clients;
    std::unique_ptr<Daemon> daemon;
    int starts = 0;
};

bool papirusInstalled(benchmark::State &state) {
    if (access("/usr/share/icons/Papirus/index.theme", R_OK) == 0)
        return true;
    state.SkipWithError("needs the papirus-icon-theme package");
    return false;
}

// Each iteration starts a daemon that has seen none of the programs, with an
// empty disk cache: the time until it waits for triggers, until it has drawn
// in the background what the menus will show, and from the trigger to the
// first frame of its first opening, over ten starts. The trigger comes once
// the drawing is done, or (`atOnce`) as soon as the daemon waits: the
// opening then waits for the drawing.
void BM_ExampleFirstOpening(benchmark::State &state, Pictures pictures, bool atOnce) {
    if (pictures == Pictures::papirus && !papirusInstalled(state))
        return;
    ExampleDesktop desktop(pictures);
    std::vector<double> startUps, drawn, frames;
    for (auto _ : state) {
        startUps.push_back(desktop.start());
        if (!atOnce)
            drawn.push_back(startUps.back() + desktop.settle());
        Scenario::Opening clock(desktop.server.name(), desktop.daemon->menuWindow());
        double toMap, toFrame;
        if (!clock.press("F12", 500, 400, toMap, toFrame)) {
            state.SkipWithError("no map or no damage of the menu window");
            break;
        }
        frames.push_back(toFrame);
        state.SetIterationTime(toFrame);
        desktop.close();
    }
    state.counters["median_start_us"] = benchmark::Counter(Scenario::median(startUps) * 1e6);
    if (!atOnce)
        state.counters["median_drawn_us"] = benchmark::Counter(Scenario::median(drawn) * 1e6);
    state.counters["median_first_frame_us"] = benchmark::Counter(Scenario::median(frames) * 1e6);
}

// Each iteration starts a daemon with an empty cache on a desktop without
// the programs, lets it draw the launchers, then starts the 20 programs at
// once: the time from their windows being managed until the daemon has
// drawn their icons, and the first opening after that.
void BM_ExampleProgramsStarted(benchmark::State &state, Pictures pictures) {
    if (pictures == Pictures::papirus && !papirusInstalled(state))
        return;
    ExampleDesktop desktop(pictures, false);
    std::vector<double> drawn, frames;
    for (auto _ : state) {
        desktop.stopPrograms();
        desktop.start();
        desktop.settle();
        desktop.startPrograms();
        drawn.push_back(desktop.settle());
        Scenario::Opening clock(desktop.server.name(), desktop.daemon->menuWindow());
        double toMap, toFrame;
        if (!clock.press("F12", 500, 400, toMap, toFrame)) {
            state.SkipWithError("no map or no damage of the menu window");
            break;
        }
        frames.push_back(toFrame);
        state.SetIterationTime(toFrame);
        desktop.close();
    }
    state.counters["median_drawn_us"] = benchmark::Counter(Scenario::median(drawn) * 1e6);
    state.counters["median_first_frame_us"] = benchmark::Counter(Scenario::median(frames) * 1e6);
}

// One daemon, twenty openings; the figures leave out the first.
void BM_ExampleOpenLatency(benchmark::State &state, Pictures pictures) {
    if (pictures == Pictures::papirus && !papirusInstalled(state))
        return;
    ExampleDesktop desktop(pictures);
    desktop.start();
    desktop.settle();
    Scenario::Opening clock(desktop.server.name(), desktop.daemon->menuWindow());
    std::vector<double> toMap, toFrame;
    double first = 0;
    for (auto _ : state) {
        double map, frame;
        if (!clock.press("F12", 500, 400, map, frame)) {
            state.SkipWithError("no map or no damage of the menu window");
            break;
        }
        if (first == 0) {
            first = frame;
        } else {
            toFrame.push_back(frame);
            toMap.push_back(map);
        }
        state.SetIterationTime(frame);
        desktop.close();
    }
    state.counters["first_frame_us"] = benchmark::Counter(first * 1e6);
    state.counters["median_frame_us"] = benchmark::Counter(Scenario::median(toFrame) * 1e6);
    state.counters["median_map_us"] = benchmark::Counter(Scenario::median(toMap) * 1e6);
    state.counters["rss_kib"] = benchmark::Counter(double(residentKiB(desktop.daemon->pid())));
}

}  // namespace

BENCHMARK_CAPTURE(BM_ExampleOpenLatency, papirus, Pictures::papirus)
    ->UseManualTime()->Iterations(21)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ExampleOpenLatency, png, Pictures::png)
    ->UseManualTime()->Iterations(21)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ExampleFirstOpening, papirus, Pictures::papirus, false)
    ->UseManualTime()->Iterations(10)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ExampleFirstOpening, png, Pictures::png, false)
    ->UseManualTime()->Iterations(10)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ExampleFirstOpening, papirus_at_once, Pictures::papirus, true)
    ->UseManualTime()->Iterations(10)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ExampleProgramsStarted, papirus, Pictures::papirus)
    ->UseManualTime()->Iterations(10)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ExampleProgramsStarted, png, Pictures::png)
    ->UseManualTime()->Iterations(10)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
