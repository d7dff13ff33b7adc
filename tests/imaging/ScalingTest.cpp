// The size cache and both scaling filters: the documented numbers and slow references.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "imaging/ArgbSurfaceSizeMap.h"
#include "Pixels.h"

using namespace Rondure;
using ImagingTest::argb;
using ImagingTest::pixel;

namespace {

// Checks the cache of scaled images and the two filters behind it, bilinear and area average. The
// cache tests compare returned pointers and count entries, so they can tell a reused surface from
// a newly scaled one. The filter tests begin with small images whose results can be worked out by
// hand, then run random images against slow reference versions. That comparison is byte for byte,
// so the references have to round at the same points as the filters, and their mix of double and
// long double must be kept.
class InspectableMap : public ArgbSurfaceSizeMap {
public:
    using ArgbSurfaceSizeMap::ArgbSurfaceSizeMap;
    // Opens the inherited cache to the tests: an unchanged count shows that a request was answered
    // without storing another surface.
    size_t cached() const { return cache.size(); }
};

// A flat colour suits the cache tests because reducing it gives the same colour at every pixel, so
// the expected image is simply another solid one.
ArgbSurface solid(int width, int height, uint32_t color) {
    ArgbSurface surface(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ImagingTest::setPixel(surface, x, y, color);
    return surface;
}

// The size checks come first and cut the expression short, so memcmp never runs on buffers of
// different lengths.
bool samePixels(const ArgbSurface &a, const ArgbSurface &b) {
    return a.getWidth() == b.getWidth() && a.getHeight() == b.getHeight() &&
           std::memcmp(a.getData(), b.getData(), a.getSize()) == 0;
}

}  // namespace

// Compares addresses, not pixels: the unscaled image itself must be handed out, with no copy put
// in the cache.
TEST(SizeMapTest, OwnSizeIsTheUnscaledImage) {
    InspectableMap map(solid(16, 8, 0xFF102030));
    EXPECT_EQ(map.getSurface(16, 8), &map.getUnscaled());
    EXPECT_EQ(map.cached(), 0u);
}

TEST(SizeMapTest, EachSizeIsScaledOnceAndKept) {
    InspectableMap map(solid(16, 16, 0xFF102030));
    ArgbSurface *square = map.getSurface(48, 48);
    // Same width as the square but another height, so a cache keyed by width alone would wrongly
    // return the first surface.
    ArgbSurface *taller = map.getSurface(48, 50);
    ArgbSurface *empty = map.getSurface(0, 5);
    EXPECT_NE(square, taller);
    // The first pointer must still be valid after more sizes were added, so entries may not move
    // in memory as the cache grows.
    EXPECT_EQ(map.getSurface(48, 48), square);
    EXPECT_EQ(map.getSurface(0, 5), empty);
    // A negative size from a layout fault draws nothing instead of allocating garbage.
    EXPECT_EQ(map.getSurface(-3, 5), empty);
    // The entries are 48 x 48, 48 x 50 and the empty one, which 0 x 5 and -3 x 5 share.
    EXPECT_EQ(map.cached(), 3u);
    EXPECT_EQ(square->getWidth(), 48);
    EXPECT_EQ(square->getHeight(), 48);
    EXPECT_EQ(taller->getHeight(), 50);
    EXPECT_EQ(empty->getSize(), 0);
    map.clearCache();
    EXPECT_EQ(map.cached(), 0u);
}

TEST(SizeMapTest, SetSurfaceReplacesImageAndEmptiesCache) {
    InspectableMap map(solid(4, 4, 0xFF0000FF));
    // Fills the cache from the old image. The 2 x 2 request is repeated after the replacement,
    // where a stale entry would show the old colour.
    map.getSurface(2, 2);
    map.getSurface(8, 8);
    map.setSurface(solid(6, 6, 0xFF00FF00));
    EXPECT_EQ(map.cached(), 0u);
    EXPECT_EQ(map.getSurface(6, 6), &map.getUnscaled());
    const ArgbSurface *reduced = map.getSurface(2, 2);
    EXPECT_TRUE(samePixels(*reduced, solid(2, 2, 0xFF00FF00)));
    // 4 x 4 is no longer the own size: it is reduced from the 6 x 6 image.
    EXPECT_TRUE(samePixels(*map.getSurface(4, 4), solid(4, 4, 0xFF00FF00)));
    // Only 2 x 2 and 4 x 4 are stored; 6 x 6 is now the own size and adds nothing.
    EXPECT_EQ(map.cached(), 2u);
}

TEST(ScalingTest, BilinearExamples) {
    ArgbSurface source = argb(2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    // Going from 2 to 4 gives a step of 0.5, so destination pixels sample source positions 0, 0.5,
    // 1 and 1.5. Position 0.5 mixes red and green evenly: 127.5 is cut to 0x7F, not rounded up.
    ArgbSurface enlarged(4, 4);
    ArgbSurfaceSizeMap::scaleSurface(enlarged, source);
    EXPECT_EQ(pixel(enlarged, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(pixel(enlarged, 1, 0), 0xFF7F7F00u);
    EXPECT_EQ(pixel(enlarged, 2, 0), 0xFF00FF00u);
    EXPECT_EQ(pixel(enlarged, 3, 0), 0x7F007F00u);  // past the last column: half of green, alpha too
    EXPECT_EQ(pixel(enlarged, 0, 1), 0xFF7F007Fu);
    // Position 1.5 in both directions keeps only a quarter of the white corner, and 63.75 is cut
    // to 0x3F.
    EXPECT_EQ(pixel(enlarged, 3, 3), 0x3F3F3F3Fu);

    ArgbSurface doubled(96, 96);
    ArgbSurfaceSizeMap::scaleSurface(doubled, solid(48, 48, 0xFF808080));
    // Column 95 reads position 47.5, half of it outside the image, while column 94 falls exactly
    // on source column 47 and stays opaque.
    EXPECT_EQ(pixel(doubled, 95, 10) >> 24, 127u);
    EXPECT_EQ(pixel(doubled, 94, 10) >> 24, 255u);
    EXPECT_EQ(pixel(doubled, 10, 95) >> 24, 127u);
}

TEST(ScalingTest, BoxFilterExamples) {
    // The largest value is 30 + 150 + 3 = 183, which fits a byte, so the multiplication by
    // 0x01010101 puts the same value in all four channels without a carry.
    ArgbSurface source(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            ImagingTest::setPixel(source, x, y, 0x01010101u * static_cast<uint32_t>(x * 10 + y * 50 + 3));
    ArgbSurface reduced(2, 2);
    ArgbSurfaceSizeMap::scaleSurface(reduced, source);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            // plain mean of the 2 x 2 block: 3 + 10 * (2x + 0.5) + 50 * (2y + 0.5), truncated
            const uint32_t mean = 3 + 20 * x + 5 + 100 * y + 25;
            // For destination (1, 1) the block holds 123, 133, 173 and 183, whose mean is 153, as
            // the formula gives: 3 + 20 + 5 + 100 + 25.
            EXPECT_EQ(pixel(reduced, x, y), 0x01010101u * mean) << x << "," << y;
        }

    // Three to two: the middle column counts half in each destination pixel.
    ArgbSurface row = argb(3, 1, {0x00000000, 0x5A5A5A5A, 0xB4B4B4B4});
    // The step is 1.5, so the footprints are [0, 1.5) and [1.5, 3), and each divides by a total
    // weight of 1.5.
    ArgbSurface narrower(2, 1);
    ArgbSurfaceSizeMap::scaleSurface(narrower, row);
    EXPECT_EQ(pixel(narrower, 0, 0), 0x1E1E1E1Eu);  // (0 + 90 / 2) / 1.5 = 30
    EXPECT_EQ(pixel(narrower, 1, 0), 0x96969696u);  // (45 + 180) / 1.5 = 150
}

TEST(ScalingTest, WidthsAloneChooseTheFilter) {
    struct Case {
        int sourceWidth, sourceHeight, width, height;
        bool bilinear;
    };
    const Case cases[] = {
        {10, 20, 20, 5, true},   // wider but lower
        {20, 10, 10, 30, false}, // narrower but higher
        {10, 10, 10, 17, false}, // equal widths
        {10, 10, 10, 3, false},
    };
    std::mt19937 random(7);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.sourceWidth << "x" << c.sourceHeight << " to " << c.width << "x" << c.height);
        ArgbSurface source(c.sourceWidth, c.sourceHeight);
        ImagingTest::fillRandom(source, random);
        ArgbSurface chosen(c.width, c.height), bilinear(c.width, c.height), box(c.width, c.height);
        ArgbSurfaceSizeMap::scaleSurface(chosen, source);
        ArgbSurfaceSizeMap::scaleBilinear(bilinear, source);
        ArgbSurfaceSizeMap::scaleAreaAverage(box, source);
        // If both filters agreed on this input, the next check would pass whichever one was
        // chosen.
        ASSERT_FALSE(samePixels(bilinear, box));
        EXPECT_TRUE(samePixels(chosen, c.bilinear ? bilinear : box));
    }
    // Equal widths select the area average. At equal heights too, every footprint is a single
    // pixel of weight 1, so the image must come back unchanged.
    ArgbSurface source(5, 3);
    ImagingTest::fillRandom(source, random);
    ArgbSurface same(5, 3);
    ArgbSurfaceSizeMap::scaleSurface(same, source);
    EXPECT_TRUE(samePixels(same, source));
}

namespace {

// Written from the description of the filters, pixel by pixel: positions
// are listed first, neighbours outside the image read as 0.
void referenceBilinear(ArgbSurface &destination, const ArgbSurface &source) {
    const int sw = source.getWidth(), sh = source.getHeight();
    const int dw = destination.getWidth(), dh = destination.getHeight();
    // The quotient is formed in long double and then rounded to double. The running positions add
    // up this rounded step, so a different rounding could shift a cut-off channel value by one.
    const double xStep = static_cast<double>(static_cast<long double>(sw) / dw);
    const double yStep = static_cast<double>(static_cast<long double>(sh) / dh);
    std::vector<long double> xs(dw);
    std::vector<double> ys(dh);
    // Positions are summed step by step instead of multiplied, so they carry the same accumulated
    // error as a running filter. Columns keep long double throughout.
    long double x = 0;
    for (int i = 0; i < dw; ++i, x += xStep)
        xs[i] = x;
    double y = 0;
    // Unlike the columns, the row position is rounded back to double after every step.
    for (int j = 0; j < dh; ++j, y = static_cast<double>(static_cast<long double>(y) + yStep))
        ys[j] = y;
    // Channel 0 is blue and 3 is alpha. Zero outside the image is what fades the last column and
    // row, alpha included.
    auto channel = [&](int px, int py, int c) -> long double {
        if (px < 0 || px >= sw || py < 0 || py >= sh)
            return 0;
        return (pixel(source, px, py) >> (8 * c)) & 0xFF;
    };
    for (int j = 0; j < dh; ++j)
        for (int i = 0; i < dw; ++i) {
            const int ix = static_cast<int>(floorl(xs[i])), iy = static_cast<int>(std::floor(ys[j]));
            const long double fx = xs[i] - ix, fy = ys[j] - iy;
            uint32_t word = 0;
            for (int c = 0; c < 4; ++c) {
                // Interpolates along x in both rows, then between the rows. At position 2.25,
                // column 2 weighs 0.75 and column 3 weighs 0.25.
                const long double v = (channel(ix, iy, c) * (1 - fx) + channel(ix + 1, iy, c) * fx) * (1 - fy) +
                                      (channel(ix, iy + 1, c) * (1 - fx) + channel(ix + 1, iy + 1, c) * fx) * fy;
                // The cast to int cuts off the fraction before the channel is moved to its byte.
                word |= static_cast<uint32_t>(static_cast<int>(v)) << (8 * c);
            }
            ImagingTest::setPixel(destination, i, j, word);
        }
}

// A run of neighbouring source indices: weights[k] belongs to index first + k.
struct Span {
    int first;
    std::vector<long double> weights;
};

// The source columns (or rows) under one footprint [from, to) with their weights.
Span span(double from, long double to, bool last) {
    Span s;
    s.first = static_cast<int>(std::floor(from));
    const double toDouble = static_cast<double>(to);
    // Summed steps may end slightly beside the source size. An end of 3.0000001 would be raised to
    // 4 by ceill and read past the image, so the last footprint is rounded to 3.
    const int end = last ? static_cast<int>(std::round(toDouble)) : static_cast<int>(ceill(to));
    const long double fromFraction = std::fmod(from, 1.0), toFraction = std::fmod(toDouble, 1.0);
    for (int k = s.first; k < end; ++k) {
        long double w = 1;
        // A border inside a pixel counts only the covered part: [1.5, 3) gives 0.5 for index 1 and
        // 1 for index 2. When one pixel is both first and last, as in [0.25, 0.5) while a height
        // grows, it gets 0.75, which cancels out in the division by the total.
        if (k == s.first && fromFraction > 0)
            w = 1 - fromFraction;
        else if (k == end - 1 && toFraction > 0)
            w = toFraction;
        s.weights.push_back(w);
    }
    return s;
}

void referenceAreaAverage(ArgbSurface &destination, const ArgbSurface &source) {
    const int sw = source.getWidth(), sh = source.getHeight();
    const int dw = destination.getWidth(), dh = destination.getHeight();
    const double xStep = static_cast<double>(static_cast<long double>(sw) / dw);
    const double yStep = static_cast<double>(static_cast<long double>(sh) / dh);
    std::vector<Span> columns, rows;
    double x0 = 0;
    for (int i = 0; i < dw; ++i) {
        // The end of a column footprint reaches span in long double and is rounded only when it
        // becomes the next start.
        const long double x1 = x0 + static_cast<long double>(xStep);
        columns.push_back(span(x0, x1, i == dw - 1));
        x0 = static_cast<double>(x1);
    }
    double y0 = 0;
    for (int j = 0; j < dh; ++j) {
        // Row ends are rounded before span sees them, unlike column ends.
        const double y1 = static_cast<double>(y0 + static_cast<long double>(yStep));
        rows.push_back(span(y0, y1, j == dh - 1));
        y0 = y1;
    }
    for (int j = 0; j < dh; ++j)
        for (int i = 0; i < dw; ++i) {
            double sums[4] = {0, 0, 0, 0};
            long double total = 0;
            for (size_t r = 0; r < rows[j].weights.size(); ++r)
                for (size_t c = 0; c < columns[i].weights.size(); ++c) {
                    // A source pixel counts by the area covered, the product of its column and row
                    // weights.
                    const long double w = columns[i].weights[c] * rows[j].weights[r];
                    const uint32_t p = pixel(source, columns[i].first + static_cast<int>(c), rows[j].first + static_cast<int>(r));
                    for (int k = 0; k < 4; ++k) {
                        const int v = (p >> (8 * k)) & 0xFF;
                        sums[k] = w == 1 ? sums[k] + static_cast<long double>(v) : sums[k] + v * w;
                    }
                    total += w;
                }
            uint32_t word = 0;
            // Dividing by the weights actually summed, not by the nominal footprint area, keeps a
            // flat colour unchanged even where the footprint was rounded.
            for (int k = 0; k < 4; ++k)
                word |= static_cast<uint32_t>(static_cast<int>(sums[k] / total)) << (8 * k);
            ImagingTest::setPixel(destination, i, j, word);
        }
}

}  // namespace

TEST(ScalingTest, FiltersMatchSlowReferenceOnRandomInput) {
    std::mt19937 random(424242);
    std::uniform_int_distribution<int> small(1, 40), icon(2, 130);
    for (int round = 0; round < 600; ++round) {
        // One round in ten uses sides of 2 to 130; the others stay within 1 to 40, which keeps 600
        // rounds quick while reaching extreme ratios.
        const bool large = round % 10 == 0;
        const int sw = large ? icon(random) : small(random), sh = large ? icon(random) : small(random);
        const int dw = large ? icon(random) : small(random), dh = large ? icon(random) : small(random);
        ArgbSurface source(sw, sh);
        ImagingTest::fillRandom(source, random);
        SCOPED_TRACE(testing::Message() << sw << "x" << sh << " to " << dw << "x" << dh);
        // The same width rule that scaleSurface follows picks the filter, so each one is tested
        // only on the widths it serves. Heights may go either way.
        if (sw < dw) {
            ArgbSurface scaled(dw, dh), expected(dw, dh);
            ArgbSurfaceSizeMap::scaleBilinear(scaled, source);
            referenceBilinear(expected, source);
            ASSERT_TRUE(samePixels(scaled, expected));
        } else {
            ArgbSurface scaled(dw, dh), expected(dw, dh);
            ArgbSurfaceSizeMap::scaleAreaAverage(scaled, source);
            referenceAreaAverage(expected, source);
            ASSERT_TRUE(samePixels(scaled, expected));
        }
    }
}

TEST(ScalingTest, IconSizesMatchSlowReference) {
    // The sizes the ring asks for: every even size of a 128-pixel icon, and odd ratios both ways.
    std::mt19937 random(99);
    ArgbSurface icon(128, 128);
    ImagingTest::fillRandom(icon, random);
    // Visits 2, 16, 30 and so on up to 128, then 152, 176 and 200.
    for (int size = 2; size <= 200; size += size < 128 ? 14 : 24) {
        SCOPED_TRACE(size);
        ArgbSurface scaled(size, size), expected(size, size);
        ArgbSurfaceSizeMap::scaleSurface(scaled, icon);
        // 128 itself belongs to the area average, since equal widths do not count as enlarging.
        if (size > 128)
            referenceBilinear(expected, icon);
        else
            referenceAreaAverage(expected, icon);
        ASSERT_TRUE(samePixels(scaled, expected));
    }
}
