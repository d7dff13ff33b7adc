// Window titles in scripts the configured font lacks, drawn by the daemon on its title plate.
#include <gtest/gtest.h>

#include "Daemon.h"

#include "ClientWindow.h"
#include "FontFixture.h"
#include "Input.h"
#include "Wait.h"
#include "text/Text.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>

using namespace RondureTest;

namespace {

const uint32_t rootColour = 0x303030;
const uint32_t plateColour = 0x204060;
// Icons of the three windows: right, down left and up left of the centre.
const struct {
    const char *instance;
    uint32_t rgb;
    int x, y;
} windows[] = {
    {"first", 0xff0000, 480, 300},
    {"second", 0x00ff00, 360, 369},
    {"third", 0x0000ff, 360, 231},
};

// The ink of a title: the pixels that are not the plate's, cut to their
// bounding box.
struct Ink {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    bool operator==(const Ink &other) const {
        return width == other.width && height == other.height && pixels == other.pixels;
    }
};

template <typename Pixel>
Ink inkOf(int x0, int y0, int x1, int y1, Pixel pixel) {
    int left = x1 + 1, top = y1 + 1, right = x0 - 1, bottom = y0 - 1;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (pixel(x, y) != plateColour) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    Ink ink;
    if (right < left)
        return ink;
    ink.width = right - left + 1, ink.height = bottom - top + 1;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            ink.pixels.push_back(pixel(x, y));
    return ink;
}

// The title's ink on a plate of radius 4, whose rounded corners lie within
// four columns of its sides, where the text never reaches.
Ink plateInk(const Snapshot &screen, int x0, int y0, int x1, int y1) {
    return inkOf(x0 + 4, y0, x1 - 4, y1, [&](int x, int y) { return screen.at(x, y); });
}

class TitleScripts : public ::testing::Test {
protected:
    TitleScripts()
        : server(XServerOptions{true}),
          fonts({Fonts::dejaVuSans, Fonts::notoSansCjk, Fonts::notoColorEmoji}) {
        server.paintRoot(rootColour);
        fonts.use();  // for the reference drawings made here
        icons = dir.path() + "/icons/";
        mkdir(icons.c_str(), 0755);
        for (const auto &w : windows)
            writeIcon(icons + w.instance + ".png", 64, 0xff000000 | w.rgb);
    }
    void TearDown() override {
        if (daemon)
            expectHealthyStop(*daemon, Stderr::unchecked);
    }

    Display *display() const { return server.display(); }
    void start(const std::string &font) {
        std::string configuration = "path " + icons + "\ntrigger button 3\ntitle 1\nfont " + font +
                                    "\ncartouche 4 255 204060\nmenu\n*\nend\n";
        daemon = std::make_unique<Daemon>(server, dir, configuration,
                                          std::map<std::string, std::string>{
                                              {"FONTCONFIG_FILE", fonts.configFile()}});
        movePointer(display(), 400, 300);
        clickButton(display(), 3);
        if (!daemon->waitOpened())
            throw std::runtime_error("the menu did not open: " + daemon->err());
    }
    // Selects window item i and waits for a steady plate and a larger icon.
    Snapshot select(int i) {
        movePointer(display(), windows[i].x, windows[i].y);
        auto ready = [&](const Snapshot &s) {
            if (s.count(plateColour) == 0)
                return false;
            for (int k = 0; k < 3; ++k)
                if (k != i && s.count(windows[i].rgb) <= s.count(windows[k].rgb) + 200)
                    return false;
            return true;
        };
        Snapshot ring = steadyRing(display(), *daemon, ready);
        screenshotForReview(server, std::string("-") + windows[i].instance);
        return ring;
    }
    // What the CJK font draws of `title` on the plate's colour when it is the
    // font itself, in any of the faces the fallback may have taken.
    std::vector<Ink> referenceInks(const std::string &title) {
        std::vector<Ink> inks;
        const int W = 256, H = 64;
        int screen = DefaultScreen(display());
        Pixmap pixmap = XCreatePixmap(display(), server.root(), W, H, DefaultDepth(display(), screen));
        GC gc = XCreateGC(display(), pixmap, 0, nullptr);
        for (const char *face :
             {"Noto Sans CJK JP", "Noto Sans CJK KR", "Noto Sans CJK SC", "Noto Sans CJK TC",
              "Noto Sans CJK HK", "Noto Sans Mono CJK JP", "Noto Sans Mono CJK KR",
              "Noto Sans Mono CJK SC", "Noto Sans Mono CJK TC", "Noto Sans Mono CJK HK"}) {
            XSetForeground(display(), gc, plateColour);
            XFillRectangle(display(), pixmap, gc, 0, 0, W, H);
            {
                Rondure::Text text(display(), pixmap, DefaultVisual(display(), screen),
                                   Rondure::Text::Font(face, 12.0, Rondure::Text::Color("ffffff")));
                text.drawString(8, 40, title);
            }
            XImage *image = XGetImage(display(), pixmap, 0, 0, W, H, AllPlanes, ZPixmap);
            inks.push_back(inkOf(0, 0, W - 1, H - 1, [&](int x, int y) {
                return uint32_t(XGetPixel(image, x, y) & 0xffffff);
            }));
            XDestroyImage(image);
        }
        XFreeGC(display(), gc);
        XFreePixmap(display(), pixmap);
        return inks;
    }

    XServer server;
    TempDir dir;
    FontFixture fonts;
    std::string icons;
    std::unique_ptr<Daemon> daemon;
};

TEST_F(TitleScripts, CjkTitlesShowTheirGlyphsOnAPlateThatFitsThem) {
    const char *titles[] = {
        "\xe4\xb8\xad\xe6\x96\x87\xe6\xa0\x87\xe9\xa2\x98",                          // 中文标题
        "\xe6\x97\xa5\xe6\x9c\xac\xe3\x81\xae\xe7\xaa\x93",                          // 日本の窓
        "\xed\x95\x9c\xea\xb8\x80\xec\xa0\x9c\xeb\xaa\xa9",                          // 한글제목
    };
    // Short enough to be shown whole, and without blanks, which DejaVu draws.
    std::vector<std::unique_ptr<ClientWindow>> clients;
    for (int i = 0; i < 3; ++i) {
        ClientOptions options;
        options.title = titles[i];
        options.instance = windows[i].instance;
        clients.push_back(std::make_unique<ClientWindow>(options));
    }
    start("\"DejaVu Sans\" 12 ffffff");
    for (int i = 0; i < 3; ++i) {
        Snapshot screen = select(i);
        int x0, y0, x1, y1;
        ASSERT_TRUE(screen.bounds(plateColour, x0, y0, x1, y1)) << titles[i];
        Ink ink = plateInk(screen, x0, y0, x1, y1);
        ASSERT_GT(ink.width, 0) << titles[i];
        // The plate was measured with the fallback glyphs: a radius and a
        // half of plate on either side of the ink.
        EXPECT_NEAR(x1 - x0 + 1 - ink.width, 12, 3) << titles[i];
        std::vector<Ink> references = referenceInks(titles[i]);
        EXPECT_TRUE(std::find(references.begin(), references.end(), ink) != references.end())
            << titles[i] << ": the plate does not show the CJK font's glyphs";
    }
}

TEST_F(TitleScripts, LongCjkTitlesAreCutAtCharacters) {
    std::string title;
    for (int i = 0; i < 20; ++i)
        title += "\xe6\xbc\xa2";  // 漢
    ClientOptions options;
    options.title = title;
    options.instance = windows[0].instance;
    ClientWindow client(options);
    start("\"DejaVu Sans\" 12 ffffff");
    Snapshot screen = select(0);
    int x0, y0, x1, y1;
    ASSERT_TRUE(screen.bounds(plateColour, x0, y0, x1, y1));
    EXPECT_LT(x1 - x0 + 1, 88 + 12);  // text narrower than half the window less 40
    Ink ink = plateInk(screen, x0, y0, x1, y1);
    // Whole characters only: the ink is what the font draws of some number
    // of them.
    bool whole = false;
    for (std::string cut = title; !cut.empty() && !whole; Rondure::Text::dropLastCharacter(cut)) {
        std::vector<Ink> references = referenceInks(cut);
        whole = std::find(references.begin(), references.end(), ink) != references.end();
    }
    EXPECT_TRUE(whole) << "the plate shows no whole number of characters";
}

}  // namespace
