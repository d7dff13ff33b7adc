// CPU cost of one frame of the default ring while the pointer moves: clear,
// draw the eight icons, then flush, or draw the title and its plate.
#include <benchmark/benchmark.h>

#include "Connection.h"
#include "TempDir.h"
#include "XServer.h"
#include "config/Settings.h"
#include "menu/MenuStore.h"
#include "window/PieMenuWindow.h"
#include "wm/WindowModel.h"

#include "../../tests/e2e/Daemon.h"

#include <sys/stat.h>

#include <cmath>
#include <memory>

using namespace Rondure;

namespace {

class FrameWindow : public PieMenuWindow {
public:
    using PieMenuWindow::PieMenuWindow;
    using PieMenuWindow::drawFrame;
};

struct Stage {
    explicit Stage(bool title) {
        std::string icons = dir.path() + "/icons/";
        mkdir(icons.c_str(), 0755);
        std::string lines;
        for (int i = 0; i < 8; ++i) {
            std::string name = "icon" + std::to_string(i);
            RondureTest::writeIcon(icons + name + ".png", 128, 0xff000000u | (0x1f3f7fu * (i + 1)));
            lines += "icon " + name + "\n";
        }
        settings.configurationFile =
            dir.write("rondurerc", "path " + icons + "\ntitle " + (title ? "1" : "0") +
                                       "\nmenu\n" + lines + "end\n");
        connection = std::make_unique<RondureTest::Connection>();
        settings.load(*connection);
        store = std::make_unique<MenuStore>(settings);
        windows = std::make_unique<QueriedWindows>(*connection);
        window = std::make_unique<FrameWindow>(*connection, settings, *store, *windows);
        window->show("", false);
        XSync(*connection, False);
    }
    RondureTest::XServer server;
    RondureTest::TempDir dir;
    Settings settings;
    std::unique_ptr<RondureTest::Connection> connection;
    std::unique_ptr<MenuStore> store;
    std::unique_ptr<QueriedWindows> windows;
    std::unique_ptr<FrameWindow> window;
};

// The pointer circles on the ring, so every frame selects and sizes anew.
void frames(benchmark::State &state, bool title) {
    // Kept to the end: a connection opened later at the address of a closed
    // one finds stale per-connection state in the X extension libraries.
    static Stage *stages[2] = {};
    if (!stages[title])
        stages[title] = new Stage(title);
    Stage &stage = *stages[title];
    int step = 0;
    for (auto _ : state) {
        double angle = (step++ % 360) * M_PI / 180;
        stage.window->drawFrame(128 + int(80 * cos(angle)), 128 + int(80 * sin(angle)));
        XSync(*stage.connection, False);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Frame_EightIcons(benchmark::State &state) { frames(state, false); }
void BM_Frame_EightIconsWithTitle(benchmark::State &state) { frames(state, true); }

}  // namespace

BENCHMARK(BM_Frame_EightIcons)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Frame_EightIconsWithTitle)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

BENCHMARK_MAIN();
