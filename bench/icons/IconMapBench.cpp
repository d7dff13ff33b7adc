// Icon lookups by name in a directory of 500 icons: a name already made,
// and a name whose file must be found and decoded.
#include <benchmark/benchmark.h>

#include "icons/IconMap.h"

#include "PngFixture.h"
#include "TempDir.h"

#include <string>
#include <sys/stat.h>

using namespace Rondure;

namespace {

const int iconCount = 500;

class IconDirectory {
public:
    IconDirectory() : path(dir.file("icons") + "/") {
        mkdir(path.c_str(), 0755);
        for (int i = 0; i < iconCount; ++i)
            RondureTest::writePng(path + name(i) + ".png", 48, 48, 0xff000000u | unsigned(i));
    }
    static std::string name(int i) { return "app-" + std::to_string(i); }

    RondureTest::TempDir dir;
    std::string path;
};

IconDirectory &icons() {
    static IconDirectory directory;
    return directory;
}

void BM_GetIconByNameCached(benchmark::State &state) {
    IconMap map;
    map.addPath(icons().path);
    for (int i = 0; i < iconCount; ++i)
        map.getIconByName(IconDirectory::name(i));
    const std::string name = IconDirectory::name(iconCount / 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(map.getIconByName(name));
}

void BM_GetIconByNameNew(benchmark::State &state) {
    IconMap map;
    map.addPath(icons().path);
    int next = 0;
    for (auto _ : state) {
        if (next == iconCount) {
            state.PauseTiming();
            map.clear();
            map.addPath(icons().path);
            next = 0;
            state.ResumeTiming();
        }
        if (!map.getIconByName(IconDirectory::name(next++)))
            state.SkipWithError("icon not found");
    }
}

// The cost of a name that no directory holds: one stat per directory.
void BM_GetIconByNameAbsent(benchmark::State &state) {
    IconMap map;
    map.addPath(icons().path);
    for (auto _ : state)
        benchmark::DoNotOptimize(map.getIconByName("no-such-icon"));
}

BENCHMARK(BM_GetIconByNameCached);
BENCHMARK(BM_GetIconByNameNew)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetIconByNameAbsent)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
