// SVG icons from Papirus: first renders through the renderer process (one run each, or one run for all), disk and memory cache hits.
#include <benchmark/benchmark.h>

#include "icons/SvgRenderer.h"

#include "TempDir.h"

#include <algorithm>
#include <dirent.h>
#include <string>
#include <vector>

using namespace Rondure;

namespace {

const char *const themeDirectory = "/usr/share/icons/Papirus/48x48/apps";
const size_t iconCount = 20;

// The first icons of the theme's application directory, in name order.
const std::vector<std::string> &icons() {
    static std::vector<std::string> found = [] {
        std::vector<std::string> names;
        if (DIR *dir = opendir(themeDirectory)) {
            while (dirent *entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".svg") == 0)
                    names.push_back(std::string(themeDirectory) + "/" + name);
            }
            closedir(dir);
        }
        std::sort(names.begin(), names.end());
        names.resize(std::min(names.size(), iconCount));
        return names;
    }();
    return found;
}

bool haveIcons(benchmark::State &state) {
    if (icons().size() == iconCount)
        return true;
    state.SkipWithError("needs the papirus-icon-theme package");
    return false;
}

// Nothing cached anywhere: every picture starts the renderer. The time is
// the wall clock's, as the work is done in the child.
void BM_SvgFirstRender(benchmark::State &state) {
    if (!haveIcons(state))
        return;
    const int size = static_cast<int>(state.range(0));
    size_t i = 0;
    for (auto _ : state) {
        SvgRenderer renderer(RONDURE_SVG_BINARY, "");
        auto picture = renderer.render(icons()[i++ % iconCount], size);
        if (!picture) {
            state.SkipWithError("the renderer failed");
            break;
        }
        benchmark::DoNotOptimize(picture);
    }
}
BENCHMARK(BM_SvgFirstRender)->Arg(48)->Arg(96)->Unit(benchmark::kMillisecond)->UseRealTime();

// Nothing cached, all twenty in one run, as a first opening asks for them.
void BM_SvgFirstRenderTwentyInOneRun(benchmark::State &state) {
    if (!haveIcons(state))
        return;
    const int size = static_cast<int>(state.range(0));
    std::vector<SvgRequest> requests;
    for (const std::string &icon : icons())
        requests.push_back({icon, size});
    for (auto _ : state) {
        SvgRenderer renderer(RONDURE_SVG_BINARY, "");
        auto pictures = renderer.renderAll(requests);
        if (renderer.getRuns() != 1 || std::count(pictures.begin(), pictures.end(), nullptr) != 0) {
            state.SkipWithError("the renderer failed");
            break;
        }
        benchmark::DoNotOptimize(pictures);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(iconCount));
}
BENCHMARK(BM_SvgFirstRenderTwentyInOneRun)->Arg(48)->Arg(96)->Unit(benchmark::kMillisecond)->UseRealTime();

// A later start: the pictures are on disk, memory is empty.
void BM_SvgDiskCacheHit(benchmark::State &state) {
    if (!haveIcons(state))
        return;
    const int size = static_cast<int>(state.range(0));
    RondureTest::TempDir dir;
    const std::string cache = dir.file("rondure");
    {
        SvgRenderer warm(RONDURE_SVG_BINARY, cache);
        for (const std::string &icon : icons())
            warm.render(icon, size);
    }
    size_t i = 0;
    for (auto _ : state) {
        SvgRenderer renderer("/nonexistent/rondure-svg", cache);
        auto picture = renderer.render(icons()[i++ % iconCount], size);
        if (!picture || renderer.getRuns() != 0) {
            state.SkipWithError("the disk cache missed");
            break;
        }
        benchmark::DoNotOptimize(picture);
    }
}
BENCHMARK(BM_SvgDiskCacheHit)->Arg(48)->Arg(96)->Unit(benchmark::kMicrosecond);

// The same process asks again: one stat.
void BM_SvgMemoryHit(benchmark::State &state) {
    if (!haveIcons(state))
        return;
    const int size = static_cast<int>(state.range(0));
    SvgRenderer renderer(RONDURE_SVG_BINARY, "");
    for (const std::string &icon : icons())
        renderer.render(icon, size);
    size_t i = 0;
    for (auto _ : state) {
        auto picture = renderer.render(icons()[i++ % iconCount], size);
        benchmark::DoNotOptimize(picture);
    }
    if (renderer.getRuns() != iconCount)
        state.SkipWithError("the memory cache missed");
}
BENCHMARK(BM_SvgMemoryHit)->Arg(48)->Arg(96)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
