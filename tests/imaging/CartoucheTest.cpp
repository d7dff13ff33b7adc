// The title plate: the documented alpha pattern, plain plates, symmetry and the edge alpha rule.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "imaging/Cartouche.h"
#include "Pixels.h"

using namespace Rondure;
using ImagingTest::pixel;

namespace {

// Keeps the top byte of each pixel, so a row can be compared as a list and a failure prints it
// whole.
std::vector<int> alphaRow(const Surface &plate, int y) {
    std::vector<int> row;
    for (int x = 0; x < plate.getWidth(); ++x)
        row.push_back(static_cast<int>(pixel(plate, x, y) >> 24));
    return row;
}

// A row of the given width that starts with prefix, is 255 in the middle, and mirrors left to right.
std::vector<int> symmetricRow(int width, std::vector<int> prefix) {
    // Starts solid and writes the prefix from both ends: width 20 with {0, 175} gives 0, 175,
    // sixteen times 255, 175, 0.
    std::vector<int> row(width, 255);
    for (size_t i = 0; i < prefix.size(); ++i)
        row[i] = row[width - 1 - i] = prefix[i];
    return row;
}

}  // namespace

TEST(CartoucheTest, RoundedCornersOfTheDocumentedPlate) {
    // Both colours are opaque and share one table, so the alpha pattern must not depend on the
    // colour.
    for (uint32_t color : {0xFF000000u, 0xFF336699u}) {
        SCOPED_TRACE(testing::Message() << std::hex << color);
        Cartouche plate(20, 12, 4, color);
        const std::vector<std::vector<int>> top = {
            std::vector<int>(20, 0),          symmetricRow(20, {0, 0, 115}), symmetricRow(20, {0, 175}),
            symmetricRow(20, {115}),          symmetricRow(20, {217}),       std::vector<int>(20, 255),
        };
        // Each row is checked with its mirror row, 11 - y, so six expected rows cover all twelve.
        for (int y = 0; y < 6; ++y) {
            EXPECT_EQ(alphaRow(plate, y), top[y]) << "row " << y;
            EXPECT_EQ(alphaRow(plate, 11 - y), top[y]) << "row " << 11 - y;
        }
        // Edge pixels keep the colour; only their alpha is reduced.
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 20; ++x) {
                // Pixels with alpha 0 are left out: their colour bits are not part of what is
                // tested.
                if (pixel(plate, x, y) >> 24) {
                    ASSERT_EQ(pixel(plate, x, y) & 0xFFFFFF, color & 0xFFFFFF) << x << "," << y;
                }
            }
        }
    }
}

TEST(CartoucheTest, PlatesTooSmallForTheirCornersArePlainRectangles) {
    struct Case {
        int width, height, radius;
    };
    // Corners need both sides longer than twice the radius. 9 x 8 with radius 4 is wide enough but
    // not high enough, so it stays plain; radius 0 and a negative one give plain plates too.
    const Case cases[] = {{10, 10, 0}, {8, 20, 4}, {20, 8, 4}, {9, 8, 4}, {1, 1, 2}, {6, 5, -2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " radius " << c.radius);
        Cartouche plate(c.width, c.height, c.radius, 0xC0123456);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(pixel(plate, x, y), 0xC0123456u) << x << "," << y;
    }
    // A plate without pixels must still be constructed, whatever its radius.
    Cartouche empty(0, 0, 4, 0xFFFFFFFF);
    EXPECT_EQ(empty.getSize(), 0);
}

TEST(CartoucheTest, HalfTransparentColourStaysHalfTransparent) {
    Cartouche plate(40, 24, 8, 0x80FFFFFF);
    int solid = 0, edge = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x) {
            const uint32_t alpha = pixel(plate, x, y) >> 24;
            // Edge coverage scales the colour's own alpha, 0x80 = 128, so no pixel may be more
            // opaque than that.
            ASSERT_LE(alpha, 128u) << x << "," << y;
            solid += alpha == 128;
            edge += alpha > 0 && alpha < 128;
        }
    // More than 480 of the 960 pixels must have the full 128, so a plate that is mostly edge or
    // mostly empty fails.
    EXPECT_GT(solid, 40 * 12);
    EXPECT_GT(edge, 0);
}

TEST(CartoucheTest, RoundedPlatesAreSymmetric) {
    std::mt19937 random(5);
    for (int radius = 2; radius <= 16; radius += 2) {
        for (int round = 0; round < 4; ++round) {
            // 2 * radius + 1 is the smallest side that still gets rounded corners, so the random
            // sizes start right at that limit. At the smallest height the loop over the solid rows
            // below has nothing to check.
            const int width = 2 * radius + 1 + static_cast<int>(random() % 60);
            const int height = 2 * radius + 1 + static_cast<int>(random() % 30);
            SCOPED_TRACE(testing::Message() << width << "x" << height << " radius " << radius);
            Cartouche plate(width, height, radius, 0xFF000000);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    ASSERT_EQ(pixel(plate, x, y), pixel(plate, width - 1 - x, y)) << x << "," << y;
                    ASSERT_EQ(pixel(plate, x, y), pixel(plate, x, height - 1 - y)) << x << "," << y;
                }
            EXPECT_EQ(alphaRow(plate, 0), std::vector<int>(width, 0));
            // The band's first and last rows carry corner edge pixels; the rows between are solid.
            for (int y = radius + 1; y < height - radius - 1; ++y)
                EXPECT_EQ(alphaRow(plate, y), std::vector<int>(width, 255)) << "row " << y;
            // At this row the corner has ended, so the plate must reach its leftmost column.
            EXPECT_GT(pixel(plate, 0, radius) >> 24, 0u);
        }
    }
}

namespace {

// Reaches drawSpans directly to pin down the edge alpha rule.
class SpanProbe : public Cartouche {
public:
    // Radius 0 and colour 0 give a plain plate of transparent pixels, so whatever is drawn later
    // stands out.
    SpanProbe() : Cartouche(5, 3, 0, 0) {}
    void span(uint32_t color, uint8_t alpha) {
        // With these numbers the span falls in row 1: edge pixels in columns 1 and 3, full colour
        // in column 2. The rest of the plate must stay 0.
        Corners corners{1, 2, 1, 2, getBytesPerLine(), color, getData()};
        drawSpans(corners, 0, 0, alpha);
    }
};

}  // namespace

TEST(CartoucheTest, EdgeAlphaDividesByTheInverseCoverage) {
    struct Case {
        uint32_t color;
        uint8_t coverage;
        uint32_t edgeAlpha;
    };
    // 255 / (255 / 29) comes out just below 29 in long double arithmetic.
    const Case cases[] = {{0xFF000000, 29, 28}, {0xFF000000, 116, 115}, {0xFF000000, 217, 217}, {0x80FFFFFF, 255, 128},
                          {0x80FFFFFF, 100, 50}};
    for (const Case &c : cases) {
        SpanProbe probe;
        probe.span(c.color, c.coverage);
        // The cast makes the message show a number; a uint8_t would be printed as a character.
        EXPECT_EQ(pixel(probe, 1, 1), (c.edgeAlpha << 24) | (c.color & 0xFFFFFF)) << int(c.coverage);
        EXPECT_EQ(pixel(probe, 3, 1), pixel(probe, 1, 1));
        EXPECT_EQ(pixel(probe, 2, 1), c.color);
        EXPECT_EQ(pixel(probe, 0, 1), 0u);
        EXPECT_EQ(pixel(probe, 1, 0), 0u);
    }
}
