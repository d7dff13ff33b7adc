// Blending into 4-, 3- and 2-byte canvases: the documented numbers, clipping, and a slow reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imaging/Blender.h"
#include "Pixels.h"

using namespace Rondure;
using ImagingTest::argb;
using ImagingTest::pixel;

namespace {

// A canvas in the given pixel size with every byte (padding included) set to fill.
Surface canvasOf(int width, int height, int depth, unsigned char fill) {
    // The dimensions come first, since the allocation and getSize() depend on them. The fill gives
    // untouched bytes a known value to compare with.
    Surface canvas;
    canvas.calculateSize(width, height, depth);
    canvas.allocateData();
    std::memset(canvas.getData(), fill, canvas.getSize());
    return canvas;
}

// Blends one pixel over another in a 4-byte canvas; opacity goes through unclamped, so values
// outside 0 to 255 test the clamping in blend().
uint32_t blendOne(uint32_t target, uint32_t source, int opacity) {
    Surface canvas = canvasOf(1, 1, 32, 0);
    ImagingTest::setPixel(canvas, 0, 0, target);
    Blender(canvas).blend(argb(1, 1, {source}), 0, 0, opacity);
    return pixel(canvas, 0, 0);
}

// Reads a 2-byte pixel low byte first. Red is in bits 11 to 15, green in 6 to 10 and blue in 0 to
// 4; bit 5 belongs to no channel, so white is 0xFFDF and not 0xFFFF.
uint16_t word16(const Surface &canvas, int x, int y) {
    const unsigned char *p = canvas.getData() + y * canvas.getBytesPerLine() + x * 2;
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

TEST(BlenderTest, FourByteExamples) {
    struct Case {
        uint32_t target, source;
        int opacity;
        uint32_t expected;
    };
    // A channel moves by (source - target) / divisor, cut towards zero. For 0xFF102030 under
    // 0x40FFFFFF the divisor is 255 / 64, so red gains 239 * 64 / 255 = 59.98, cut to 59: 0x10 +
    // 59 = 0x4B. Alpha is added instead: an empty target under an opaque source at opacity 128
    // ends with alpha 0x80.
    const Case cases[] = {
        {0xFF000000, 0x80FFFFFF, 255, 0xFF808080},
        {0xFF000000, 0x80FFFFFF, 128, 0xFF404040},
        {0x00000000, 0xFF336699, 128, 0x8019334C},
        {0xFF102030, 0x40FFFFFF, 255, 0xFF4B5763},  // alpha capped at 255
        {0x00000000, 0xFF123456, 255, 0xFF123456},  // opaque copy
        {0x20000000, 0xFF123456, 254, 0xFF113355},  // opaque but not copied below full opacity
        {0xFF000000, 0x1DFFFFFF, 255, 0xFF1C1C1C},  // the long double rule gives 28 where exact arithmetic gives 29
        {0xFFFFFFFF, 0x1D000000, 255, 0xFFE3E3E3},
        {0x12345678, 0x00FFFFFF, 255, 0x12345678},  // transparent source
        {0x12345678, 0xC0FFFFFF, 0, 0x12345678},    // opacity 0
        {0x12345678, 0xC0FFFFFF, -10, 0x12345678},  // clamped to 0
        {0xFF000000, 0x80FFFFFF, 300, 0xFF808080},  // clamped to 255
        {0xFF000000, 0xFFFFFFFF, 1000, 0xFFFFFFFF},
    };
    for (const Case &c : cases) {
        // std::hex stays set on a stream, so std::dec comes before the opacity.
        EXPECT_EQ(blendOne(c.target, c.source, c.opacity), c.expected)
            << std::hex << "target " << c.target << " source " << c.source << std::dec << " opacity " << c.opacity;
    }
}

TEST(BlenderTest, ThreeByteCanvasKeepsRowPadding) {
    Surface canvas = canvasOf(3, 2, 24, 0xAA);
    // Three pixels of 3 bytes make 9, and the row is filled up to 12. The test needs this padding
    // to exist, so it is checked before anything is drawn.
    ASSERT_EQ(canvas.getPadding(), 3);
    Blender(canvas).blend(argb(3, 2, {0xFF010203, 0x80FFFFFF, 0x00FFFFFF, 0xFF000000, 0xFF000000, 0xFF000000}), 0, 0,
                          255);
    const unsigned char *row0 = canvas.getData();
    const unsigned char *row1 = row0 + canvas.getBytesPerLine();
    // Whole rows of 12 bytes are compared, so a write that runs into the last three shows. Bytes
    // are in the order blue, green, red: 0xFF010203 is stored as 3, 2, 1.
    const std::vector<unsigned char> first(row0, row0 + 12), second(row1, row1 + 12);
    // 0xAA + (0xFF - 0xAA) / (255 / 128) = 0xAA + 42
    EXPECT_EQ(first, (std::vector<unsigned char>{3, 2, 1, 0xD4, 0xD4, 0xD4, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}));
    EXPECT_EQ(second, (std::vector<unsigned char>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0xAA, 0xAA}));
}

TEST(BlenderTest, TwoByteExamples) {
    Surface canvas = canvasOf(4, 1, 16, 0);
    Blender blender(canvas);
    blender.blend(argb(1, 1, {0xFFFFFFFF}), 0, 0, 255);
    // Half white over black gives 128 in each channel, and 128 >> 3 = 16, the top bit of each
    // 5-bit field.
    blender.blend(argb(1, 1, {0x80FFFFFF}), 1, 0, 255);
    // Target reads drop the low bits: 0x07 in a field reads as 0, 0x1F as 0xF8.
    canvas.getData()[4] = 0xFF;
    // Bytes 4 and 5 are pixel 2, set to all ones behind the blender's back. The blender is used
    // again afterwards, so it has to read the canvas as it is at the time of each blend.
    canvas.getData()[5] = 0xFF;
    blender.blend(argb(1, 1, {0x80000000}), 2, 0, 255);
    // The low three bits are cut off, not rounded: 0x0C is 12, and 12 >> 3 = 1.
    blender.blend(argb(1, 1, {0xFF0C0C0C}), 3, 0, 255);
    EXPECT_EQ(word16(canvas, 0, 0), 0xFFDF);
    EXPECT_EQ(word16(canvas, 1, 0), (1 << 15) | (1 << 10) | (1 << 4));
    // 0xF8 - 0xF8 / (255 / 128) = 0xF8 - 124 = 0x7C -> field 0x0F
    EXPECT_EQ(word16(canvas, 2, 0), (0x0F << 11) | (0x0F << 6) | 0x0F);
    EXPECT_EQ(word16(canvas, 3, 0), (1 << 11) | (1 << 6) | 1);
}

namespace {

// x and y say where the source's top left corner lands on the canvas; they may be negative or
// beyond it.
struct Placement {
    int x, y;
    const char *what;
};

}  // namespace

TEST(BlenderTest, ClipsAtEveryEdge) {
    // At x = -10 just source columns 10 and 11 are left, on canvas columns 0 and 1. At x = 8, x =
    // -12 and y = -3 the source touches the canvas edge from outside, where a bound that is off by
    // one would draw a line.
    const Placement placements[] = {
        {-10, 1, "left columns cut"},  {6, 4, "cut at right and bottom"}, {-3, -2, "cut at left and top"},
        {8, 0, "x at the canvas width"}, {9, 0, "x beyond the width"},    {0, 6, "y at the canvas height"},
        {-12, 0, "wholly left"},         {2, -3, "wholly above"},         {-1000000000, -2000000000, "far away"},
    };
    // A 12 x 3 source of distinct opaque pixels over an 8 x 6 canvas.
    ArgbSurface source(12, 3);
    // The colour holds the source coordinates, so a clipped blend that starts at the wrong source
    // pixel gives a wrong value, not just a wrong shape.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 12; ++x)
            ImagingTest::setPixel(source, x, y, 0xFF000000 | (y << 8) | x);
    for (const Placement &p : placements) {
        SCOPED_TRACE(p.what);
        Surface canvas = canvasOf(8, 6, 32, 0);
        Blender(canvas).blend(source, p.x, p.y, 255);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                // Canvas coordinates turned back into source coordinates. Even the farthest
                // placement stays within int: 5 + 2,000,000,000 is below 2,147,483,647.
                const int sx = x - p.x, sy = y - p.y;
                const bool covered = sx >= 0 && sx < 12 && sy >= 0 && sy < 3;
                ASSERT_EQ(pixel(canvas, x, y), covered ? 0xFF000000u | (sy << 8) | sx : 0u) << x << "," << y;
            }
    }
}

// Clipping comes before the check of the pixel size: a source that misses the canvas returns
// quietly, whatever the depth.
TEST(BlenderTest, UnsupportedCanvasThrowsOnlyWhenSomethingIsVisible) {
    for (int depth : {8, 1}) {
        SCOPED_TRACE(depth);
        Surface canvas = canvasOf(8, 8, depth, 0x11);
        Blender blender(canvas);
        const ArgbSurface source = argb(1, 1, {0xFFFFFFFF});
        // The exception is a plain string literal, so it is caught as const char * and its text
        // compared. Without the failure in the try block, a blend that does not throw would pass
        // unnoticed.
        try {
            blender.blend(source, 1, 1, 255);
            ADD_FAILURE() << "no exception";
        } catch (const char *message) {
            EXPECT_STREQ(message, "number of bytes per pixel not supported");
        }
        EXPECT_NO_THROW(blender.blend(source, 100, 1, 255));
        EXPECT_NO_THROW(blender.blend(source, -1, 1, 255));
        // Covers the throwing call as well: it must give up before it writes a byte.
        for (int i = 0; i < canvas.getSize(); ++i)
            ASSERT_EQ(canvas.getData()[i], 0x11);
    }
}

namespace {

// Straight from the rule, pixel by pixel through coordinates, to check the pointer walks.
void referenceBlend(Surface &canvas, const ArgbSurface &source, int x0, int y0, int opacity) {
    const int a = std::clamp(opacity, 0, 255);
    // The steps and the long double type are part of the rule, because the results are cut to
    // whole numbers: a different order of operations can land on the other side of one. With a = 0
    // the division gives infinity, each change becomes 0, and no special case is needed.
    const long double f = (255.0L / a) * 255.0L;
    const int bytes = canvas.getBytesPerPixel();
    // The loop runs over the overlap of source and canvas, in canvas coordinates. With x0 = -10 it
    // starts at x = 0, which reads source column 10.
    for (int y = std::max(y0, 0); y < std::min(canvas.getHeight(), y0 + source.getHeight()); ++y)
        for (int x = std::max(x0, 0); x < std::min(canvas.getWidth(), x0 + source.getWidth()); ++x) {
            const uint32_t s = pixel(source, x - x0, y - y0);
            const int sa = s >> 24;
            const int sc[3] = {int(s >> 16) & 0xFF, int(s >> 8) & 0xFF, int(s) & 0xFF};  // red, green, blue
            unsigned char *t = canvas.getData() + y * canvas.getBytesPerLine() + x * bytes;
            int dc[3], da = 0;
            if (bytes == 2) {
                const int d = t[0] | t[1] << 8;
                // Five bits become eight by a shift alone, so a full field reads as 0xF8 and not
                // 0xFF. The differences below start from that lower value.
                dc[0] = (d >> 11) << 3;
                dc[1] = ((d >> 6) & 0x1F) << 3;
                dc[2] = (d & 0x1F) << 3;
            } else {
                dc[0] = t[2];
                dc[1] = t[1];
                dc[2] = t[0];
                // Other canvases have no alpha byte; da is still worked out for them, but not
                // stored.
                if (bytes == 4)
                    da = t[3];
            }
            // Leaves the target's bytes as they are. Writing them back would not be the same for
            // 2-byte pixels, since packing clears bit 5.
            if (sa == 0)
                continue;
            int out[3];
            // Here the divisor would be exactly 1, so the copy agrees with the sum in the other
            // branch.
            if (sa == 255 && a == 255) {
                std::copy(sc, sc + 3, out);
                da = 255;
            } else {
                // With a = 128 and sa = 128, f is about 508 and the divisor about 3.97, so white
                // over black gives 255 / 3.97 = 64.
                const long double divisor = f / sa;
                for (int c = 0; c < 3; ++c) {
                    const long double change = static_cast<long double>(sc[c] - dc[c]) / divisor;
                    // The cast cuts towards zero, so a channel can stop short of the source but
                    // not pass it. The result therefore stays within 0 to 255 without clamping.
                    out[c] = dc[c] + static_cast<int>(change);
                }
                da = std::min(255, da + static_cast<int>(sa * (a / 255.0L)));
            }
            if (bytes == 2) {
                const int w = (out[0] >> 3) << 11 | (out[1] >> 3) << 6 | (out[2] >> 3);
                t[0] = w & 0xFF;
                t[1] = w >> 8;
            } else {
                t[0] = out[2];
                t[1] = out[1];
                t[2] = out[0];
                if (bytes == 4)
                    t[3] = da;
            }
        }
}

}  // namespace

TEST(BlenderTest, MatchesSlowReferenceOnRandomInput) {
    // The fixed seed repeats the same rounds on each run, so the round number in a failure message
    // can be found again.
    std::mt19937 random(20240611);
    // Places go beyond the largest size on both sides, so some sources miss the canvas wholly;
    // opacities go beyond 0 and 255 to include clamping.
    std::uniform_int_distribution<int> size(1, 20), place(-25, 25), opacity(-20, 280);
    for (int depth : {32, 24, 16}) {
        for (int round = 0; round < 400; ++round) {
            Surface canvas;
            canvas.calculateSize(size(random), size(random), depth);
            canvas.allocateData();
            ImagingTest::fillRandom(canvas, random);
            ArgbSurface source(size(random), size(random));
            ImagingTest::fillRandom(source, random);
            const int x = place(random), y = place(random);
            // A quarter of the rounds use full opacity, to reach the opaque copy, and a quarter
            // use 128; the rest are random.
            const int a = round % 4 == 0 ? 255 : round % 4 == 1 ? 128 : opacity(random);
            // Copied before either blend runs. The copy must have its own bytes, or both results
            // would land in one buffer and the comparison would prove nothing.
            Surface expected(canvas);
            referenceBlend(expected, source, x, y, a);
            Blender(canvas).blend(source, x, y, a);
            // Compares the whole buffer, padding included, so a write outside the blended area is
            // found as well.
            ASSERT_EQ(std::memcmp(canvas.getData(), expected.getData(), canvas.getSize()), 0)
                << "depth " << depth << " round " << round << " at " << x << "," << y << " opacity " << a;
        }
    }
}

// Every source alpha, opacity and channel difference, against the long double rule itself.
TEST(BlenderTest, EveryAlphaOpacityAndDifferenceFollowsTheRule) {
    constexpr int pixels = 171;  // three differences per pixel cover -255 to 255
    // Counts up from -255 at pixel 0, channel 0. 171 * 3 = 513 values are two more than the 511
    // differences, so the last two are held at 255.
    auto difference = [](int pixelIndex, int channel) { return std::min(255, pixelIndex * 3 + channel - 255); };
    Surface canvas = canvasOf(pixels, 1, 32, 0);
    ArgbSurface source(pixels, 1);
    for (int opacity = 0; opacity <= 255; ++opacity) {
        const long double f = (255.0L / opacity) * 255.0L;
        // Starts at 1, since a source alpha of 0 leaves the target alone and would make f /
        // sourceAlpha a division by zero.
        for (int sourceAlpha = 1; sourceAlpha <= 255; ++sourceAlpha) {
            for (int i = 0; i < pixels; ++i) {
                // Both rows are filled again in each pass, because the blend before has
                // overwritten the canvas.
                unsigned char *s = source.getData() + i * 4, *t = canvas.getData() + i * 4;
                for (int c = 0; c < 3; ++c) {
                    const int d = difference(i, c);
                    // One side is 0 and the other carries the difference: d = -100 is source 0
                    // over target 100. This reaches both extremes without leaving the range of a
                    // byte.
                    s[c] = static_cast<unsigned char>(d >= 0 ? d : 0);
                    t[c] = static_cast<unsigned char>(d >= 0 ? 0 : -d);
                }
                s[3] = static_cast<unsigned char>(sourceAlpha);
                // Target alpha is the pixel index, 0 to 170, so sums below and above the cap of
                // 255 both occur.
                t[3] = static_cast<unsigned char>(i);
            }
            Blender(canvas).blend(source, 0, 0, opacity);
            const bool copy = sourceAlpha == 255 && opacity == 255;
            for (int i = 0; i < pixels; ++i) {
                const unsigned char *t = canvas.getData() + i * 4;
                for (int c = 0; c < 3; ++c) {
                    const int d = difference(i, c);
                    const int from = d >= 0 ? 0 : -d;
                    // Divides in the same order as the rule. Multiplying by sourceAlpha first
                    // could round differently and move a result across a whole number.
                    const int expected = copy ? from + d : from + static_cast<int>(d / (f / sourceAlpha));
                    ASSERT_EQ(t[c], expected) << "opacity " << opacity << " alpha " << sourceAlpha << " difference " << d;
                }
                const int alpha = copy ? 255 : std::min(255, i + static_cast<int>(sourceAlpha * (opacity / 255.0L)));
                ASSERT_EQ(t[3], alpha) << "opacity " << opacity << " alpha " << sourceAlpha << " target alpha " << i;
            }
        }
    }
}
