// Characters the configured font lacks, drawn and measured with fallback fonts of the test's choosing.
#include <gtest/gtest.h>

#include "FontFixture.h"
#include "XServer.h"
#include "text/Text.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Rondure;
using namespace RondureTest;

namespace {

// The pixels of the test pixmap, and the box of those that carry ink.
struct Picture {
    std::vector<unsigned long> pixels;
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool empty() const { return x1 < x0; }
    int inkWidth() const { return empty() ? 0 : x1 - x0 + 1; }
    int inkHeight() const { return empty() ? 0 : y1 - y0 + 1; }
};

// One CJK font file beside DejaVu Sans and the colour emoji font, and the
// families of that file, one of which the fallback must draw CJK with.
struct CjkFont {
    const char *file;
    std::vector<const char *> families;
};

std::ostream &operator<<(std::ostream &out, const CjkFont &font) { return out << font.file; }

class Fallback : public ::testing::TestWithParam<CjkFont> {
protected:
    static constexpr int W = 600, H = 80, X = 20, Y = 50;

    void SetUp() override {
        fonts = std::make_unique<FontFixture>(std::vector<std::string>{
            Fonts::dejaVuSans, GetParam().file, Fonts::notoColorEmoji});
        fonts->use();
        // Closed before fontconfig is released, as Xft keeps fonts per connection.
        display = XOpenDisplay(server.name().c_str());
        ASSERT_NE(display, nullptr);
        int screen = DefaultScreen(display);
        visual = DefaultVisual(display, screen);
        pixmap = XCreatePixmap(display, server.root(), W, H, DefaultDepth(display, screen));
        gc = XCreateGC(display, pixmap, 0, nullptr);
    }
    void TearDown() override {
        if (!display)
            return;
        XFreeGC(display, gc);
        XFreePixmap(display, pixmap);
        XCloseDisplay(display);
        // Also makes the next test in this process read its own fixture.
        FcFini();
    }

    std::unique_ptr<Text> open(const char *family) {
        return std::make_unique<Text>(display, pixmap, visual,
                                      Text::Font(family, 14.0, Text::Color("ffffff")));
    }
    void clear() {
        XSetForeground(display, gc, 0);
        XFillRectangle(display, pixmap, gc, 0, 0, W, H);
    }
    Picture picture() {
        XImage *image = XGetImage(display, pixmap, 0, 0, W, H, AllPlanes, ZPixmap);
        Picture p;
        p.x0 = W, p.y0 = H;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                unsigned long pixel = XGetPixel(image, x, y) & 0xffffff;
                p.pixels.push_back(pixel);
                if (pixel) {
                    p.x0 = std::min(p.x0, x), p.x1 = std::max(p.x1, x);
                    p.y0 = std::min(p.y0, y), p.y1 = std::max(p.y1, y);
                }
            }
        XDestroyImage(image);
        return p;
    }
    Picture drawn(Text &text, const std::string &s) {
        clear();
        text.drawString(X, Y, s);
        return picture();
    }
    // What one Xft call with the font alone draws: Text before fallbacks.
    Picture drawnByXftAlone(const char *family, const std::string &s) {
        XftFont *font = XftFontOpen(display, DefaultScreen(display), XFT_FAMILY, XftTypeString,
                                    family, XFT_SIZE, XftTypeDouble, 14.0, nullptr);
        XftDraw *draw = XftDrawCreate(display, pixmap, visual,
                                      DefaultColormap(display, DefaultScreen(display)));
        XRenderColor white{0xffff, 0xffff, 0xffff, 0xffff};
        XftColor colour;
        XftColorAllocValue(display, visual, DefaultColormap(display, DefaultScreen(display)),
                           &white, &colour);
        clear();
        XftDrawStringUtf8(draw, &colour, font, X, Y, reinterpret_cast<const FcChar8 *>(s.data()),
                          int(s.size()));
        XftColorFree(display, visual, DefaultColormap(display, DefaultScreen(display)), &colour);
        XftDrawDestroy(draw);
        XftFontClose(display, font);
        return picture();
    }

    XServer server;
    std::unique_ptr<FontFixture> fonts;
    Display *display = nullptr;
    Visual *visual = nullptr;
    Pixmap pixmap = 0;
    GC gc = nullptr;
};

const char *const unassigned = "\xcd\xb8";  // U+0378, in no font

TEST_P(Fallback, CjkIsDrawnWithTheGlyphsOfTheCjkFont) {
    auto dejaVu = open("DejaVu Sans");
    // DejaVu's missing glyph is what a CJK title used to get.
    Picture box = drawnByXftAlone("DejaVu Sans", unassigned);
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(drawnByXftAlone("DejaVu Sans", "\xe4\xb8\xad").pixels, box.pixels)
        << "DejaVu Sans has a glyph for U+4E2D, so it shows nothing here";

    const struct {
        const char *script, *text;
    } titles[] = {
        {"Chinese", "\xe4\xb8\xad\xe6\x96\x87"},                          // 中文
        {"Japanese", "\xe3\x81\xb2\xe3\x82\x89\xe3\x82\xab\xe3\x82\xbf"},  // ひらカタ
        {"Japanese kanji", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},        // 日本語
        {"Korean", "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4"},                // 한국어
    };
    for (const auto &title : titles) {
        Picture fallback = drawn(*dejaVu, title.text);
        ASSERT_FALSE(fallback.empty()) << title.script;
        EXPECT_NE(drawn(*dejaVu, std::string(unassigned) + unassigned).pixels, fallback.pixels)
            << title.script;
        // Exactly what the CJK font draws when it is the configured font.
        int same = 0;
        for (const char *family : GetParam().families)
            same += drawn(*open(family), title.text).pixels == fallback.pixels;
        EXPECT_EQ(same > 0, true) << title.script << " drawn unlike any face of the CJK font";
        // The first character alone is the first glyph of the title.
        std::string first = title.text, shorter = first;
        for (Text::dropLastCharacter(shorter); !shorter.empty(); Text::dropLastCharacter(shorter))
            first = shorter;
        Picture one = drawn(*dejaVu, first);
        EXPECT_LT(one.inkWidth(), fallback.inkWidth()) << title.script;
        EXPECT_EQ(one.x0, fallback.x0) << title.script;
    }
}

TEST_P(Fallback, TextTheFontHasIsDrawnAsOneXftCallDrewIt) {
    auto dejaVu = open("DejaVu Sans");
    for (const char *s : {"Agj", "caf\xc3\xa9 \xe2\x82\xac", "W.A.V."})
        EXPECT_EQ(drawn(*dejaVu, s).pixels, drawnByXftAlone("DejaVu Sans", s).pixels) << s;
}

TEST_P(Fallback, ColourEmojiAreColouredAndOfTheTextsSize) {
    auto dejaVu = open("DejaVu Sans");
    Picture letters = drawn(*dejaVu, "Ag");
    const std::string pair = "\xf0\x9f\x8d\x8e\xf0\x9f\xa6\x8a";  // red apple, fox
    std::string boxes = std::string(unassigned) + unassigned;
    ASSERT_EQ(drawnByXftAlone("DejaVu Sans", pair).pixels,
              drawnByXftAlone("DejaVu Sans", boxes).pixels)
        << "DejaVu Sans has glyphs of its own for these";
    Picture emoji = drawn(*dejaVu, pair);
    int coloured = 0;
    for (unsigned long p : emoji.pixels) {
        int r = p >> 16 & 0xff, g = p >> 8 & 0xff, b = p & 0xff;
        coloured += std::max({r, g, b}) - std::min({r, g, b}) > 64;
    }
    EXPECT_GT(coloured, 50) << "white text or boxes have no colour";
    // Scaled to the text, not the font's one bitmap size.
    EXPECT_GT(emoji.inkHeight(), letters.inkHeight() / 2);
    EXPECT_LT(emoji.inkHeight(), letters.inkHeight() * 2);
}

TEST_P(Fallback, MetricsCoverEveryRunAsDrawn) {
    auto dejaVu = open("DejaVu Sans");
    const char *strings[] = {
        "\xe4\xb8\xad\xe6\x96\x87",                    // CJK only
        "Ag\xe4\xb8\xad\xe6\x96\x87",                  // Latin, then CJK
        "\xe4\xb8\xad" "Ag" "\xed\x95\x9c",            // CJK around Latin
        "a\xf0\x9f\xa6\x8a" "b",                       // an emoji between letters
        "\xe6\x97\xa5 A",                              // a blank between runs
        "j\xe6\x97\xa5\xcd\xb8\xf0\x9f\x8d\x8e",       // four runs, one of them a box
    };
    for (const char *s : strings) {
        Text::Metrics m = dejaVu->getMetrics(s);
        Picture p = drawn(*dejaVu, s);
        ASSERT_FALSE(p.empty()) << s;
        // Xft's box is that of the glyph images, whose edges may be blank.
        EXPECT_NEAR(p.x0, X - m.x, 1) << s;
        EXPECT_NEAR(p.y0, Y - m.y, 1) << s;
        EXPECT_NEAR(p.inkWidth(), m.width, 2) << s;
        EXPECT_NEAR(p.inkHeight(), m.height, 2) << s;
        EXPECT_GE(m.width, p.inkWidth()) << s;
    }
    // Measured with the fallback, a CJK title is wider than its boxes.
    std::string boxes;
    for (int i = 0; i < 6; ++i)
        boxes += unassigned;
    EXPECT_GT(dejaVu->getMetrics("\xe4\xb8\xad\xe6\x96\x87\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"
                                 "\xed\x95\x9c").width,
              dejaVu->getMetrics(boxes).width);
}

TEST_P(Fallback, OddInputIsDrawnWithoutFault) {
    auto dejaVu = open("DejaVu Sans");
    // A character no font has keeps the font's box and its measure.
    Picture box = drawnByXftAlone("DejaVu Sans", unassigned);
    EXPECT_EQ(drawn(*dejaVu, unassigned).pixels, box.pixels);

    std::string everything;  // every 61st code point, more than the fallback remembers
    for (FcChar32 c = 1; c < 0x110000; c += 61) {
        if (c >= 0xd800 && c < 0xe000)
            continue;
        if (c < 0x80)
            everything += char(c);
        else if (c < 0x800)
            everything += {char(0xc0 | c >> 6), char(0x80 | (c & 0x3f))};
        else if (c < 0x10000)
            everything += {char(0xe0 | c >> 12), char(0x80 | (c >> 6 & 0x3f)),
                           char(0x80 | (c & 0x3f))};
        else
            everything += {char(0xf0 | c >> 18), char(0x80 | (c >> 12 & 0x3f)),
                           char(0x80 | (c >> 6 & 0x3f)), char(0x80 | (c & 0x3f))};
    }
    ASSERT_TRUE(Text::isUtf8(everything));
    const std::string odd[] = {
        std::string("\xe4\xb8\xad\0\xe6\x96\x87", 7),  // NUL inside
        "\xe4\xb8\xad\xe6\x96",                       // cut short, so Latin-1
        "\xff\xfe\xe4\xb8\xad",                       // invalid lead bytes
        "\xef\xb8\x8f\xe2\x80\x8d\xcc\x81",           // selectors, joiner, combining mark
        everything,
    };
    for (const std::string &s : odd) {
        Text::Metrics m = dejaVu->getMetrics(s);
        EXPECT_GE(m.width, 0);
        dejaVu->drawString(X, Y, s);
    }
    XSync(display, False);
    // Not UTF-8, so read as Latin-1 bytes.
    EXPECT_EQ(drawn(*dejaVu, "\xe9t\xe9 \xe4\xb8").pixels,
              drawnByXftAlone("DejaVu Sans", "\xc3\xa9t\xc3\xa9 \xc3\xa4\xc2\xb8").pixels);
}

INSTANTIATE_TEST_SUITE_P(
    CjkFonts, Fallback,
    ::testing::Values(
        CjkFont{Fonts::notoSansCjk,
                {"Noto Sans CJK JP", "Noto Sans CJK KR", "Noto Sans CJK SC", "Noto Sans CJK TC",
                 "Noto Sans CJK HK", "Noto Sans Mono CJK JP", "Noto Sans Mono CJK KR",
                 "Noto Sans Mono CJK SC", "Noto Sans Mono CJK TC", "Noto Sans Mono CJK HK"}},
        CjkFont{Fonts::wqyMicroHei, {"WenQuanYi Micro Hei", "WenQuanYi Micro Hei Mono"}}),
    [](const ::testing::TestParamInfo<CjkFont> &param) {
        return std::string(param.index == 0 ? "NotoSansCjk" : "WqyMicroHei");
    });

}  // namespace
