// The indicator's image, its alignment words and where the mark goes.
#include <gtest/gtest.h>

#include "icons/ActiveIndicator.h"
#include "imaging/ArgbSurfaceSizeMap.h"

#include "PngFixture.h"
#include "TempDir.h"

using namespace Rondure;
using RondureTest::TempDir;

// Each offset comes from the slack, the box less the mark. Left and top take none of it, center
// takes half, right and bottom take all: 48 and 16 leave 32, 50 and 16 leave 34 and so 17 when
// centered. A null word skips the setter, so the first row checks what a new indicator starts
// with.
TEST(ActiveIndicator, OffsetsForEveryAlignment) {
    const struct {
        const char *x, *y;
        int box, mark, ox, oy;
    } cases[] = {
        {nullptr, nullptr, 48, 16, 32, 32},  // defaults: right, bottom
        {"left", "top", 48, 16, 0, 0},
        {"center", "center", 48, 16, 16, 16},
        {"right", "bottom", 50, 16, 34, 34},
        {"center", "center", 50, 16, 17, 17},
        {"center", "center", 51, 17, 17, 17},
    };
    for (const auto &c : cases) {
        ActiveIndicator indicator;
        if (c.x) {
            EXPECT_TRUE(indicator.setXAlignment(c.x));
        }
        if (c.y) {
            EXPECT_TRUE(indicator.setYAlignment(c.y));
        }
        EXPECT_EQ(indicator.xOffset(c.box, c.mark), c.ox) << c.box << " " << (c.x ? c.x : "");
        EXPECT_EQ(indicator.yOffset(c.box, c.mark), c.oy) << c.box << " " << (c.y ? c.y : "");
    }
}

TEST(ActiveIndicator, UnknownWordsChangeNothing) {
    ActiveIndicator indicator;
    // Neither value is the default, so a refused word that fell back to right or bottom would show
    // in the checks at the end.
    indicator.setXAlignment("left");
    indicator.setYAlignment("top");
    // Each direction knows only its own words, and case matters.
    for (const char *word : {"middle", "top", "Left", "centre", ""})
        EXPECT_FALSE(indicator.setXAlignment(word)) << word;
    for (const char *word : {"middle", "left", "Bottom", "centre", ""})
        EXPECT_FALSE(indicator.setYAlignment(word)) << word;
    EXPECT_EQ(indicator.xAlignment, ActiveIndicator::Left);
    EXPECT_EQ(indicator.yAlignment, ActiveIndicator::Top);
}

TEST(ActiveIndicator, LoadReplacesTheImageAndAFailureLeavesNone) {
    TempDir dir;
    // Width and height differ so that swapped dimensions would be noticed.
    RondureTest::writePng(dir.file("mark.png"), 6, 3, 0xff00ff00);
    ActiveIndicator indicator;
    indicator.load(dir.file("mark.png"));
    ASSERT_NE(indicator.image, nullptr);
    EXPECT_EQ(indicator.image->getUnscaled().getWidth(), 6);
    EXPECT_EQ(indicator.image->getUnscaled().getHeight(), 3);

    std::string message;
    try {
        // The failure arrives as a thrown C string. If nothing were thrown, the message would stay
        // empty and the comparison below would fail.
        indicator.load(dir.write("broken.png", "no image"));
    } catch (const char *text) {
        message = text;
    }
    EXPECT_EQ(message, "cannot open read from PNG stream");
    // The earlier image is given up even though the new one could not be read.
    EXPECT_EQ(indicator.image, nullptr);

    indicator.load(dir.file("mark.png"));
    indicator.setXAlignment("left");
    indicator.reset();
    EXPECT_EQ(indicator.image, nullptr);
    EXPECT_EQ(indicator.xAlignment, ActiveIndicator::Right);
    EXPECT_EQ(indicator.yAlignment, ActiveIndicator::Bottom);
}
