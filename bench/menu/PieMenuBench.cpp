// Frame cost of the ring in the default 256 x 256 frame with 8 items whose
// icons are 48 and 64 pixels, three of them with windows: the whole draw, and
// the layout alone that it starts with.
#include <benchmark/benchmark.h>

#include "config/Settings.h"
#include "imaging/XSurface.h"
#include "menu/MenuStore.h"
#include "menu/PieMenu.h"
#include "wm/WindowModel.h"

#include "Connection.h"
#include "PngFixture.h"
#include "TempDir.h"
#include "XServer.h"

#include <sys/stat.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace Rondure;

namespace {

struct Stage {
    Stage() {
        const std::string icons = dir.file("icons");
        mkdir(icons.c_str(), 0755);
        std::string menu = "menu\n";
        for (int i = 0; i < 8; ++i) {
            const std::string name = "item" + std::to_string(i);
            const int side = i % 2 ? 64 : 48;
            RondureTest::writePng(icons + "/" + name + ".png", side, side, 0xff204080 + 0x101010 * i);
            menu += "icon " + name + "\n";
        }
        settings.configurationFile = dir.write("rondurerc", "path " + icons + "\n" + menu + "end\n");
        connection = std::make_unique<RondureTest::Connection>();
        Display *display = *connection;
        settings.load(display);
        store = std::make_unique<MenuStore>(settings);
        windows = std::make_unique<QueriedWindows>(display);
        const int screen = DefaultScreen(display);
        surface = std::make_unique<XSurface>(256, 256, display, DefaultVisual(display, screen),
                                             DefaultDepth(display, screen));
        menu_ = std::make_unique<PieMenu>(display, settings, *store, *windows, *surface);
        menu_->make("");
        int i = 0;
        for (MenuItem *item : *menu_->items)
            if (i++ % 3 == 0) {
                WindowInfo info;
                info.window = 0x400000 + i;
                item->addWindow(info);
            }
        // The pointer circles the ring, dipping into the centre now and then.
        for (int step = 0; step < 64; ++step) {
            const double angle = step * M_PI / 32;
            const double distance = step % 8 ? 80 : 10;
            pointers.emplace_back(128 + int(distance * std::cos(angle)), 128 + int(distance * std::sin(angle)));
        }
        // Finish the opening and fill the icons' size caches, as a shown menu has.
        for (int pass = 0; pass < 2; ++pass)
            for (auto [x, y] : pointers)
                menu_->draw(x, y);
    }

    RondureTest::XServer server;
    RondureTest::TempDir dir;
    Settings settings;
    std::unique_ptr<RondureTest::Connection> connection;
    std::unique_ptr<MenuStore> store;
    std::unique_ptr<QueriedWindows> windows;
    std::unique_ptr<XSurface> surface;
    std::unique_ptr<PieMenu> menu_;
    std::vector<std::pair<int, int>> pointers;
};

// One stage for the whole run: the window-manager code keeps its atoms for
// the first display it meets.
Stage &stage() {
    static Stage shared;
    return shared;
}

void BM_PieMenuDraw(benchmark::State &state) {
    Stage &stage = ::stage();
    size_t next = 0;
    for (auto _ : state) {
        auto [x, y] = stage.pointers[next++ % stage.pointers.size()];
        stage.menu_->draw(x, y);
        benchmark::DoNotOptimize(stage.surface->getData());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PieLayoutOnly(benchmark::State &state) {
    Stage &stage = ::stage();
    std::vector<PieLayout::Place> places(8);
    size_t next = 0;
    for (auto _ : state) {
        auto [x, y] = stage.pointers[next++ % stage.pointers.size()];
        benchmark::DoNotOptimize(stage.menu_->layout(x, y, 1.0, places.data(), 8));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_PieMenuDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PieLayoutOnly)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
