// What monitors cost: the test servers' start, a read of the monitors, a look-up.
#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <memory>

#include "XServer.h"
#include "wm/Monitors.h"

using namespace RondureTest;

namespace {

// Start and teardown of each kind of private server, side by side.
void BM_ServerStart(benchmark::State &state) {
    XServerOptions options;
    options.kind = XServerKind(state.range(0));
    for (auto _ : state) {
        XServer server(options);
        benchmark::DoNotOptimize(server.display());
    }
}
BENCHMARK(BM_ServerStart)
    ->ArgName("kind")  // 0 Xvfb, 1 dummy Xorg, 2 Xephyr with Xinerama
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One change seen: the read that follows, on the split dummy screen.
void BM_ReadAfterChange(benchmark::State &state) {
    XServerOptions options;
    options.kind = XServerKind::XorgDummy;
    XServer server(options);
    server.xrandr({"--setmonitor", "L", "1200/100x1080/100+0+0", "DUMMY0"});
    server.xrandr({"--setmonitor", "R", "720/100x600/100+1200+0", "none"});
    Display *d = server.display();
    Rondure::Monitors monitors(d);
    XEvent change{};
    change.type = ConfigureNotify;
    change.xconfigure.display = d;
    change.xconfigure.event = change.xconfigure.window = server.root();
    change.xconfigure.width = DisplayWidth(d, DefaultScreen(d));
    change.xconfigure.height = DisplayHeight(d, DefaultScreen(d));
    for (auto _ : state) {
        change.xany.serial = XNextRequest(d);
        monitors.handle(change);
    }
    if (monitors.list().size() != 2)
        state.SkipWithError("the split was not read");
}
BENCHMARK(BM_ReadAfterChange)->Unit(benchmark::kMicrosecond);

// What placing a menu asks of the monitors.
void BM_MonitorAtPoint(benchmark::State &state) {
    XServerOptions options;
    options.kind = XServerKind::XephyrXinerama;
    XServer server(options);
    Rondure::Monitors monitors(server.display());
    int x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(monitors.at(x, 700));
        x = (x + 37) % 2304;
    }
}
BENCHMARK(BM_MonitorAtPoint);

}  // namespace

BENCHMARK_MAIN();
