// Blend rates into 4-, 3- and 2-byte canvases beside a memcpy of the same rows, and size-cache costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/ArgbSurfaceSizeMap.h"
#include "imaging/Blender.h"

using namespace Rondure;

namespace {

constexpr int iconSize = 64;
constexpr int canvasSize = 256;

// An icon shaped like real ones: an opaque disc with an anti-aliased rim and a
// soft shadow, transparent corners. Roughly a third of the pixels are
// transparent, half opaque, the rest partial.
ArgbSurface mixedAlphaIcon(int size) {
    ArgbSurface icon(size, size);
    const double centre = size / 2.0, radius = size * 0.42;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double d = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
            const double disc = std::clamp(radius - d + 0.5, 0.0, 1.0);
            const double shadow = std::clamp((radius + size * 0.06 - d) / (size * 0.06), 0.0, 1.0) * 0.5;
            const int alpha = static_cast<int>(std::lround(255 * (disc + (1 - disc) * shadow)));
            unsigned char *p = icon.getData() + (y * size + x) * 4;
            p[0] = static_cast<unsigned char>(x * 4);
            p[1] = static_cast<unsigned char>(y * 4);
            p[2] = static_cast<unsigned char>(disc > 0 ? 200 : 0);
            p[3] = static_cast<unsigned char>(alpha);
        }
    return icon;
}

Surface canvasOf(int bytesPerPixel) {
    Surface canvas;
    canvas.calculateSize(canvasSize, canvasSize, bytesPerPixel * 8);
    canvas.allocateData();
    for (int i = 0; i < canvas.getSize(); ++i)
        canvas.getData()[i] = static_cast<unsigned char>(i * 7);
    return canvas;
}

// Args: target bytes per pixel, opacity.
void blendIcon(benchmark::State &state) {
    Surface canvas = canvasOf(static_cast<int>(state.range(0)));
    const ArgbSurface icon = mixedAlphaIcon(iconSize);
    Blender blender(canvas);
    const int opacity = static_cast<int>(state.range(1));
    for (auto _ : state) {
        blender.blend(icon, 37, 41, opacity);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * iconSize * iconSize);
}
BENCHMARK(blendIcon)->ArgNames({"bytes", "opacity"})->ArgsProduct({{4, 3, 2}, {255, 128}});

// The ceiling: the same target rows written by memcpy, as a plain blit would.
void memcpyCeiling(benchmark::State &state) {
    const int bytes = static_cast<int>(state.range(0));
    Surface canvas = canvasOf(bytes);
    std::vector<unsigned char> rows(iconSize * iconSize * bytes, 0x5A);
    for (auto _ : state) {
        unsigned char *target = canvas.getData() + 41 * canvas.getBytesPerLine() + 37 * bytes;
        for (int y = 0; y < iconSize; ++y, target += canvas.getBytesPerLine())
            std::memcpy(target, rows.data() + y * iconSize * bytes, iconSize * bytes);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * iconSize * iconSize);
}
BENCHMARK(memcpyCeiling)->ArgName("bytes")->Arg(4)->Arg(3)->Arg(2);

// One redraw of the ring: the focused icon at full opacity, seven others at half.
void blendFrameOfEight(benchmark::State &state) {
    Surface canvas = canvasOf(static_cast<int>(state.range(0)));
    const ArgbSurface icon = mixedAlphaIcon(iconSize);
    Blender blender(canvas);
    for (auto _ : state) {
        for (int i = 0; i < 8; ++i)
            blender.blend(icon, (i % 4) * 64, (i / 4) * 96, i == 0 ? 255 : 128);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 8 * iconSize * iconSize);
}
BENCHMARK(blendFrameOfEight)->ArgName("bytes")->Arg(4)->Arg(3)->Arg(2)->Unit(benchmark::kMicrosecond);

// A size not yet cached: scaled from a 128-pixel icon, then dropped again.
void getSurfaceNewSize(benchmark::State &state) {
    ArgbSurfaceSizeMap map(mixedAlphaIcon(128));
    const int size = static_cast<int>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.getSurface(size, size));
        map.clearCache();
    }
}
BENCHMARK(getSurfaceNewSize)->ArgName("size")->Arg(160)->Arg(256)->Arg(64)->Arg(48)->Arg(42)->Unit(benchmark::kMicrosecond);

// Start-up preloading of one 128-pixel icon: every even size from 2 to 128.
void preloadEvenSizes(benchmark::State &state) {
    ArgbSurfaceSizeMap map(mixedAlphaIcon(128));
    for (auto _ : state) {
        for (int size = 2; size <= 128; size += 2)
            benchmark::DoNotOptimize(map.getSurface(size, size));
        map.clearCache();
    }
}
BENCHMARK(preloadEvenSizes)->Unit(benchmark::kMillisecond);

// A cached size after preloading every even size up to 128.
void getSurfaceCached(benchmark::State &state) {
    ArgbSurfaceSizeMap map(mixedAlphaIcon(128));
    for (int size = 2; size <= 128; size += 2)
        map.getSurface(size, size);
    int size = 2;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.getSurface(size, size));
        size = size < 126 ? size + 2 : 2;
    }
}
BENCHMARK(getSurfaceCached);

}  // namespace

BENCHMARK_MAIN();
