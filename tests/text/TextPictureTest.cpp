// Texts drawn into pictures in memory: tight ink boxes, the colour, coverage as alpha.
#include <gtest/gtest.h>

#include "FontFixture.h"
#include "XServer.h"
#include "text/TextPicture.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>

using namespace Rondure;
using namespace RondureTest;

namespace {

// Draws short strings into in-memory pictures with drawTextPictures and checks the pixels that
// come back. For each test the fixture calls fonts.use(), then opens a connection to its own X
// server, which the drawing call receives. Afterwards it closes that connection before releasing
// fontconfig. Both tests read pixels as 32-bit words with alpha in the top byte, one drawing at
// full opacity and the other at half.
uint32_t pixel(const ArgbSurface &picture, int x, int y) {
    // The row offset is in bytes, and only after the cast does x count whole 32-bit pixels.
    return reinterpret_cast<const uint32_t *>(picture.getData() +
                                              size_t(y) * size_t(picture.getBytesPerLine()))[x];
}

class TextPictures : public ::testing::Test {
protected:
    void SetUp() override {
        fonts.use();
        display = XOpenDisplay(server.name().c_str());
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        // TearDown runs even when the assertion in SetUp fails, so the display can still be null
        // here.
        if (display)
            XCloseDisplay(display);
        FcFini();
    }

    XServer server;
    FontFixture fonts{{Fonts::dejaVuSans}};
    Display *display = nullptr;
};

}  // namespace

TEST_F(TextPictures, EachTextGetsItsOwnTightInk) {
    const auto pictures = drawTextPictures(display, "DejaVu Sans", 20, {"8", "1", " ", "W"},
                                           0xff20c040);
    ASSERT_EQ(pictures.size(), 4u);
    const ArgbSurface &eight = *pictures[0];
    EXPECT_GE(eight.getHeight(), 12);
    EXPECT_LE(eight.getHeight(), 20);
    EXPECT_LT(pictures[1]->getWidth(), eight.getWidth());
    // A blank has no ink at all.
    EXPECT_EQ(pictures[2]->getWidth(), 0);
    EXPECT_EQ(pictures[2]->getHeight(), 0);

    // Index 2, the blank, is left out because its zero width would fail the assertion below.
    for (size_t i : {0, 1, 3}) {
        const ArgbSurface &p = *pictures[i];
        SCOPED_TRACE(i);
        ASSERT_GT(p.getWidth(), 0);
        int strongest = 0, partial = 0;
        // Ink reaches every edge of the box, so nothing of a neighbour and
        // no blank margin was cut in.
        bool top = false, bottom = false, left = false, right = false;
        for (int y = 0; y < p.getHeight(); ++y)
            for (int x = 0; x < p.getWidth(); ++x) {
                const uint32_t v = pixel(p, x, y);
                // The colour is not premultiplied: even a pixel with alpha 0 must hold 0x20c040.
                EXPECT_EQ(v & 0xffffff, 0x20c040u);
                const int alpha = int(v >> 24);
                strongest = std::max(strongest, alpha);
                partial += alpha > 0 && alpha < 255;
                if (alpha > 0) {
                    top |= y == 0;
                    bottom |= y == p.getHeight() - 1;
                    left |= x == 0;
                    right |= x == p.getWidth() - 1;
                }
            }
        EXPECT_EQ(strongest, 255);
        EXPECT_GT(partial, 0) << "the edges are smoothed";
        EXPECT_TRUE(top && bottom && left && right);
    }
}

TEST_F(TextPictures, TheColoursAlphaScalesTheCoverage) {
    const auto pictures = drawTextPictures(display, "DejaVu Sans", 20, {"8"}, 0x80ffffff);
    int strongest = 0;
    const ArgbSurface &p = *pictures[0];
    for (int y = 0; y < p.getHeight(); ++y)
        for (int x = 0; x < p.getWidth(); ++x)
            strongest = std::max(strongest, int(pixel(p, x, y) >> 24));
    // Full coverage of 255 scaled by 0x80 gives 255 * 128 / 255 = 128, the strongest alpha
    // expected.
    EXPECT_EQ(strongest, 0x80);
}
