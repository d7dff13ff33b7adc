// Cost of one empty frame (clear, then flush to the server) of the default window in both modes.
#include <benchmark/benchmark.h>

#include "Connection.h"
#include "XServer.h"
#include "config/Settings.h"
#include "window/TransparentWindow.h"

#include <memory>

using namespace Rondure;

namespace {

// One private server (with a compositing manager for compositing mode), a
// connection to it and the shown default-size window.
struct Stage {
    explicit Stage(bool compositing)
        : server(RondureTest::XServerOptions{.compositor = compositing}) {
        settings.compositing = compositing;
        connection = std::make_unique<RondureTest::Connection>();
        window = std::make_unique<TransparentWindow>(*connection, settings);
        window->moveWindow(100, 100);
        window->showWindow();
        XSync(*connection, False);
    }
    RondureTest::XServer server;
    Settings settings;
    std::unique_ptr<RondureTest::Connection> connection;
    std::unique_ptr<TransparentWindow> window;
};

void frame(benchmark::State &state, bool compositing) {
    Stage stage(compositing);
    for (auto _ : state) {
        stage.window->clear();
        stage.window->flush();
        // Waiting for the server makes the frame's whole cost count, not
        // just filling Xlib's output buffer.
        XSync(*stage.connection, False);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ClearFlush_Background(benchmark::State &state) { frame(state, false); }
void BM_ClearFlush_Compositing(benchmark::State &state) { frame(state, true); }

}  // namespace

BENCHMARK(BM_ClearFlush_Background)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClearFlush_Compositing)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
