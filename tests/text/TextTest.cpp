// Colour parsing, UTF-8 handling, and text measured and drawn on a private server.
#include <gtest/gtest.h>

#include "XServer.h"
#include "text/Text.h"

#include <X11/Xutil.h>

#include <cstring>
#include <memory>

using namespace Rondure;
using namespace RondureTest;

namespace {

struct ColorCase {
    const char *text;
    int alpha, red, green, blue;
};

TEST(TextColor, ParsesSixAndEightDigits) {
    const ColorCase cases[] = {
        {"FFFFFF", 255, 255, 255, 255},
        {"ffffff", 255, 255, 255, 255},
        {"00000000", 0, 0, 0, 0},
        {"ff0000", 255, 255, 0, 0},
        {"80ff0000", 128, 255, 0, 0},
        {"0a1B2c", 255, 0x0a, 0x1b, 0x2c},
        // the first bad field and all after it keep their defaults
        {"12zz56", 255, 0x12, 0, 0},
        {"zz0000", 255, 0, 0, 0},
        {"1z3456", 255, 1, 0, 0},
        {"ff12zz56", 255, 0x12, 0, 0},
        // no sign, blank or 0x prefix is read as part of a number
        {"-1ffff", 255, 0, 0, 0},
        {" fffff", 255, 0, 0, 0},
    };
    for (const auto &c : cases) {
        Text::Color color(c.text);
        EXPECT_EQ(color.alpha, c.alpha) << c.text;
        EXPECT_EQ(color.red, c.red) << c.text;
        EXPECT_EQ(color.green, c.green) << c.text;
        EXPECT_EQ(color.blue, c.blue) << c.text;
    }
    EXPECT_EQ(Text::Color("80ff1020").getArgb(), 0x80ff1020u);
    EXPECT_EQ(Text::Color("ff1020").getArgb(), 0xffff1020u);
}

TEST(TextColor, RejectsOtherLengths) {
    for (const char *text : {"", "fff", "fffff", "fffffff", "fffffffff"}) {
        try {
            Text::Color color(text);
            ADD_FAILURE() << "accepted \"" << text << "\"";
        } catch (const char *message) {
            EXPECT_STREQ(message, "invalid color") << text;
        }
    }
}

TEST(TextUtf8, RecognisesWellFormedSequences) {
    const struct {
        const char *bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"caf\xc3\xa9", true},              // é
        {"\xe2\x82\xac", true},             // €
        {"\xf0\x9f\x98\x80", true},         // U+1F600
        {"\xf4\x8f\xbf\xbf", true},         // U+10FFFF
        {"caf\xe9", false},                 // Latin-1 é
        {"\xc3", false},                    // cut short
        {"\xe2\x82", false},
        {"\xc0\xaf", false},                // overlong '/'
        {"\xe0\x80\xaf", false},            // overlong
        {"\xed\xa0\x80", false},            // surrogate
        {"\xf4\x90\x80\x80", false},        // above U+10FFFF
        {"\x80", false},                    // stray continuation
        {"\xc3\xa9\xff", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Text::isUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(TextUtf8, DropsWholeCharactersAndKeepsLatin1Stable) {
    const struct {
        const char *before, *after;
    } cases[] = {
        {"", ""},
        {"a", ""},
        {"abc", "ab"},
        {"a\xc3\xa9", "a"},
        {"a\xe2\x82\xac", "a"},
        {"\xf0\x9f\x98\x80x", "\xf0\x9f\x98\x80"},
        {"\xf0\x9f\x98\x80", ""},
        {"caf\xe9", "caf"},     // not UTF-8: one byte is one character
        {"\xc3\xa9\xff", "\xc3\xa9"},
    };
    for (const auto &c : cases) {
        std::string s = c.before;
        Text::dropLastCharacter(s);
        EXPECT_EQ(s, c.after) << c.before;
    }

    EXPECT_EQ(Text::toUtf8("caf\xc3\xa9"), "caf\xc3\xa9");
    EXPECT_EQ(Text::toUtf8("caf\xe9"), "caf\xc3\xa9");
    // Cutting the stray byte off would turn "Ã©" into "é"; converted first,
    // the Latin-1 title stays what it was while it is cut.
    std::string latin = Text::toUtf8("\xc3\xa9\xff");
    EXPECT_EQ(latin, "\xc3\x83\xc2\xa9\xc3\xbf");
    Text::dropLastCharacter(latin);
    EXPECT_EQ(latin, "\xc3\x83\xc2\xa9");
}

// A private server, a connection of the test's own to it and a pixmap to
// draw text into.
class TextOnServer : public ::testing::Test {
protected:
    static constexpr int W = 200, H = 40;

    void SetUp() override {
        // Closed before fontconfig is released, as Xft keeps fonts per connection.
        display = XOpenDisplay(server.name().c_str());
        ASSERT_NE(display, nullptr);
        int screen = DefaultScreen(display);
        pixmap = XCreatePixmap(display, server.root(), W, H, DefaultDepth(display, screen));
        gc = XCreateGC(display, pixmap, 0, nullptr);
        fill(0);
    }
    void TearDown() override {
        text.reset();
        if (!display)
            return;
        XFreeGC(display, gc);
        XFreePixmap(display, pixmap);
        XCloseDisplay(display);
        // fontconfig keeps its cache through offsets that the leak checker
        // cannot follow; releasing it keeps sanitizer runs meaningful.
        FcFini();
    }

    void open(const Text::Font &font) {
        text = std::make_unique<Text>(display, pixmap,
                                      DefaultVisual(display, DefaultScreen(display)), font);
    }
    void fill(unsigned long pixel) {
        XSetForeground(display, gc, pixel);
        XFillRectangle(display, pixmap, gc, 0, 0, W, H);
    }
    // Columns between the first and the last that carry any ink.
    int inkWidth() {
        XImage *image = XGetImage(display, pixmap, 0, 0, W, H, AllPlanes, ZPixmap);
        int first = W, last = -1;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (XGetPixel(image, x, y) & 0xffffff) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        XDestroyImage(image);
        return last < first ? 0 : last - first + 1;
    }
    int drawnWidth(const std::string &s) {
        fill(0);
        text->drawString(10, 30, s);
        return inkWidth();
    }

    XServer server;
    Display *display = nullptr;
    Pixmap pixmap = 0;
    GC gc = nullptr;
    std::unique_ptr<Text> text;
    Text::Font white{"Sans", 10.0, Text::Color("ffffff")};
};

TEST_F(TextOnServer, MeasuresInkOfStrings) {
    open(white);
    EXPECT_EQ(text->getMetrics("").width, 0);
    Text::Metrics ag = text->getMetrics("Ag");
    EXPECT_GT(ag.width, 0);
    EXPECT_GT(ag.height, ag.y);  // "g" reaches below the baseline
    EXPECT_GT(ag.y, 0);
    EXPECT_GT(text->getMetrics("Agg").width, ag.width);
}

TEST_F(TextOnServer, Utf8IsMeasuredAndDrawnPerCharacter) {
    open(white);
    const std::string utf8 = "\xc3\x84\xc3\x84\xc3\x84";  // ÄÄÄ
    const std::string latin1 = "\xc4\xc4\xc4";          // ÄÄÄ
    const std::string mojibake = "\xc3\x83\xc2\x84\xc3\x83\xc2\x84\xc3\x83\xc2\x84";  // Ã.Ã.Ã.
    int width = text->getMetrics(latin1).width;
    ASSERT_GT(width, 0);
    EXPECT_EQ(text->getMetrics(utf8).width, width);
    EXPECT_NE(text->getMetrics(mojibake).width, width);

    int ink = drawnWidth(latin1);
    EXPECT_NEAR(ink, width, 1);
    EXPECT_EQ(drawnWidth(utf8), ink);
    EXPECT_NE(drawnWidth(mojibake), ink);
    // A character outside Latin-1 still has ink of one glyph's size.
    int euro = drawnWidth("\xe2\x82\xac");
    EXPECT_GT(euro, 0);
    EXPECT_NEAR(euro, text->getMetrics("\xe2\x82\xac").width, 1);
}

TEST_F(TextOnServer, DrawsInTheFontColour) {
    open(Text::Font("Sans", 24.0, Text::Color("ff0000")));
    text->drawString(5, 32, "MMMM");
    XImage *image = XGetImage(display, pixmap, 0, 0, W, H, AllPlanes, ZPixmap);
    int red = 0, other = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            unsigned long p = XGetPixel(image, x, y);
            if (p == 0xff0000)
                ++red;
            else if (p != 0 && (p & 0x00ffff))
                ++other;
        }
    XDestroyImage(image);
    EXPECT_GT(red, 50);
    EXPECT_EQ(other, 0) << "ink that is not a shade of red";

    // setColor changes what the next string is drawn in.
    fill(0);
    text->setColor(Text::Color("0000ff"));
    text->drawString(5, 32, "MMMM");
    image = XGetImage(display, pixmap, 0, 0, W, H, AllPlanes, ZPixmap);
    int blue = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            blue += XGetPixel(image, x, y) == 0x0000ff;
    XDestroyImage(image);
    EXPECT_GT(blue, 50);
}

TEST_F(TextOnServer, AlphaOfTheColourReachesA32BitDrawable) {
    XVisualInfo info;
    ASSERT_TRUE(XMatchVisualInfo(display, DefaultScreen(display), 32, TrueColor, &info))
        << "the test server offers no 32-bit TrueColor visual";
    Pixmap argb = XCreatePixmap(display, server.root(), W, H, 32);
    GC argbGc = XCreateGC(display, argb, 0, nullptr);
    XSetForeground(display, argbGc, 0);
    XFillRectangle(display, argb, argbGc, 0, 0, W, H);
    {
        Text half(display, argb, info.visual, Text::Font("Sans", 24.0, Text::Color("80ff0000")));
        half.drawString(5, 32, "MMMM");
        XImage *image = XGetImage(display, argb, 0, 0, W, H, AllPlanes, ZPixmap);
        int covered = 0, tooOpaque = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                unsigned long p = XGetPixel(image, x, y);
                covered += p == 0x80800000;  // premultiplied red at half opacity
                tooOpaque += (p >> 24) > 0x80;
            }
        XDestroyImage(image);
        EXPECT_GT(covered, 50);
        EXPECT_EQ(tooOpaque, 0);
    }
    XFreeGC(display, argbGc);
    XFreePixmap(display, argb);
}

}  // namespace
