// Openings at scale 2 (a 512x512 ring of the twelve launchers) against the
// floor client filling a window of that size, and, given a baseline build
// (RONDURE_BASELINE_BINARY, e.g. main's), openings at scale 1 of this build
// against that one; all on one desktop, alternating, medians of trigger to
// first frame.
#include <benchmark/benchmark.h>

#include "DesktopScenario.h"

#include "Input.h"

#include "../../tests/e2e/Daemon.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>

using namespace RondureTest;

namespace {

const int pointerX = 500, pointerY = 400;

// A daemon of `binary` ("" for this build's) on `server`, at `scale` (""
// writes no scale line, for a build without it), with its own trigger key.
struct Ring {
    Ring(const XServer &server, const std::string &scale, const char *key, const std::string &binary)
        : triggerKey(key) {
        std::string icons = dir.path() + "/icons/";
        mkdir(icons.c_str(), 0755);
        std::string lines;
        for (int i = 0; i < Scenario::launcherCount; ++i) {
            std::string name = Scenario::launcherName(i);
            writeIcon(icons + name + ".png", 128, 0xff000000u | (0x0b1d2fu * unsigned(i + 1)));
            lines += "icon " + name + " true\n";
        }
        daemon = std::make_unique<Daemon>(server, dir,
                                          "path " + icons + (scale.empty() ? "" : "\nscale " + scale) + "\ntrigger key " + key +
                                              "\nkey Escape Disappear\nmenu\n" + lines + "end\n",
                                          std::map<std::string, std::string>{}, binary);
        waitFor([&] { return daemon->settled(); }, 10.0, 200);
        Scenario::restsFor(daemon->pid(), 0.3);
    }
    ~Ring() { daemon->stop(); }

    bool open(const XServer &server, double &toFrame) {
        Scenario::Opening opening(server.name(), daemon->menuWindow());
        double toMap = 0;
        const bool seen = opening.press(triggerKey, pointerX, pointerY, toMap, toFrame);
        typeKey(server.display(), "Escape");
        daemon->waitClosed();
        return seen;
    }

    const char *triggerKey;
    TempDir dir;
    std::unique_ptr<Daemon> daemon;
};

void BM_ScaleAgainstTheFloor(benchmark::State &state) {
    const int factor = int(state.range(0));
    const unsigned edge = 256u * unsigned(factor);
    XServer server;
    Ring ring(server, std::to_string(factor), "F12", "");
    Scenario::BareWindow floor(server.name(), pointerX - int(edge / 2), pointerY - int(edge / 2), edge, edge);
    double ignored;
    ring.open(server, ignored);  // the first opening makes the scale's map and fonts
    std::vector<double> rings, floors;
    for (auto _ : state) {
        double frame = 0, toMap = 0, bare = 0;
        if (!ring.open(server, frame) || !floor.open(toMap, bare)) {
            state.SkipWithError("no first frame");
            return;
        }
        rings.push_back(frame);
        floors.push_back(bare);
    }
    const double r = Scenario::median(rings), f = Scenario::median(floors);
    state.counters["median_ring_us"] = r * 1e6;
    state.counters["median_floor_us"] = f * 1e6;
    state.counters["ring_per_floor"] = r / f;
}

void BM_ScaleOneAgainstBaseline(benchmark::State &state) {
    const char *baseline = std::getenv("RONDURE_BASELINE_BINARY");
    if (!baseline || !*baseline) {
        state.SkipWithError("RONDURE_BASELINE_BINARY names no baseline build");
        return;
    }
    XServer server;
    Ring now(server, "1", "F12", "");
    Ring before(server, "", "F11", baseline);
    Ring *rings[] = {&now, &before};
    std::vector<double> frames[2];
    for (Ring *ring : rings) {
        double ignored;
        ring->open(server, ignored);
    }
    for (auto _ : state) {
        for (int r = 0; r < 2; ++r) {
            double frame = 0;
            if (!rings[r]->open(server, frame)) {
                state.SkipWithError("no first frame");
                return;
            }
            frames[r].push_back(frame);
        }
    }
    const double a = Scenario::median(frames[0]), b = Scenario::median(frames[1]);
    state.counters["median_this_us"] = a * 1e6;
    state.counters["median_baseline_us"] = b * 1e6;
    state.counters["this_per_baseline"] = a / b;
}

}  // namespace

BENCHMARK(BM_ScaleAgainstTheFloor)->Arg(2)->Arg(1)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScaleOneAgainstBaseline)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
