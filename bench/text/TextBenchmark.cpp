// Cost of measuring and drawing a title with Text, beside what Text did before it had fallback fonts (the UTF-8 check and one Xft call).
#include <benchmark/benchmark.h>

#include "FontFixture.h"
#include "XServer.h"
#include "text/Text.h"

#include <cstdlib>
#include <memory>
#include <string>

using namespace Rondure;

namespace {

const std::string ascii = "Terminal - user@host: ~/src/rondure";
// CJK with the blanks and hyphen that DejaVu draws: three runs.
const std::string cjk = "\xe4\xb8\xad\xe6\x96\x87\xe6\xa0\x87\xe9\xa2\x98 - "
                        "\xe6\x96\x87\xe4\xbb\xb6\xe7\xae\xa1\xe7\x90\x86\xe5\x99\xa8";
const char *const family = "DejaVu Sans";
const double size = 10.0;

// A private server, fixture fonts (or the machine's with
// RONDURE_BENCH_SYSTEM_FONTS=1, where the sorted list is much longer) and a
// pixmap of the title's size.
struct Stage {
    Stage() {
        if (!getenv("RONDURE_BENCH_SYSTEM_FONTS")) {
            fonts = std::make_unique<RondureTest::FontFixture>(std::vector<std::string>{
                RondureTest::Fonts::dejaVuSans, RondureTest::Fonts::notoSansCjk,
                RondureTest::Fonts::notoColorEmoji});
            fonts->use();
        }
        server = std::make_unique<RondureTest::XServer>();
        display = XOpenDisplay(server->name().c_str());
        int screen = DefaultScreen(display);
        visual = DefaultVisual(display, screen);
        pixmap = XCreatePixmap(display, server->root(), 256, 256, DefaultDepth(display, screen));
        font = XftFontOpen(display, screen, XFT_FAMILY, XftTypeString, family, XFT_SIZE,
                           XftTypeDouble, size, nullptr);
        draw = XftDrawCreate(display, pixmap, visual, DefaultColormap(display, screen));
        XRenderColor white{0xffff, 0xffff, 0xffff, 0xffff};
        XftColorAllocValue(display, visual, DefaultColormap(display, screen), &white, &colour);
    }
    ~Stage() {
        XftColorFree(display, visual, DefaultColormap(display, DefaultScreen(display)), &colour);
        XftDrawDestroy(draw);
        XftFontClose(display, font);
        XFreePixmap(display, pixmap);
        XCloseDisplay(display);
        FcFini();
    }
    std::unique_ptr<Text> text() {
        return std::make_unique<Text>(display, pixmap, visual,
                                      Text::Font(family, size, Text::Color("ffffff")));
    }

    std::unique_ptr<RondureTest::FontFixture> fonts;
    std::unique_ptr<RondureTest::XServer> server;
    Display *display = nullptr;
    Visual *visual = nullptr;
    Pixmap pixmap = 0;
    XftFont *font = nullptr;
    XftDraw *draw = nullptr;
    XftColor colour{};
};

// One server for the whole run: Xlib's extension state does not survive a
// second private server in the same process well.
Stage &stage() {
    static Stage shared;
    return shared;
}

const FcChar8 *bytes(const std::string &s) { return reinterpret_cast<const FcChar8 *>(s.data()); }

void metricsOneFont(benchmark::State &state, const std::string &title) {
    Stage &on = stage();
    for (auto _ : state) {
        XGlyphInfo info;
        benchmark::DoNotOptimize(Text::isUtf8(title));
        XftTextExtentsUtf8(on.display, on.font, bytes(title), int(title.size()), &info);
        benchmark::DoNotOptimize(info);
    }
}

void metricsText(benchmark::State &state, const std::string &title) {
    auto text = stage().text();
    text->getMetrics(title);  // the fallback fonts are opened once, on first use
    for (auto _ : state)
        benchmark::DoNotOptimize(text->getMetrics(title));
}

// Each draw waits for the server, so that its rendering counts too.
void drawOneFont(benchmark::State &state, const std::string &title) {
    Stage &on = stage();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Text::isUtf8(title));
        XftDrawStringUtf8(on.draw, &on.colour, on.font, 10, 100, bytes(title),
                          int(title.size()));
        XSync(on.display, False);
    }
}

void drawText(benchmark::State &state, const std::string &title) {
    auto text = stage().text();
    text->drawString(10, 100, title);
    for (auto _ : state) {
        text->drawString(10, 100, title);
        XSync(stage().display, False);
    }
}

// A new Text and its first title: with CJK this sorts the font list and
// opens the CJK font (Xft keeps closed fonts for a while, so after the first
// iteration the opening itself is cheap).
void firstTitle(benchmark::State &state, const std::string &title) {
    Stage &on = stage();
    for (auto _ : state) {
        auto text = on.text();
        benchmark::DoNotOptimize(text->getMetrics(title));
    }
}

void BM_Metrics_Ascii_OneXftFont(benchmark::State &s) { metricsOneFont(s, ascii); }
void BM_Metrics_Ascii_Text(benchmark::State &s) { metricsText(s, ascii); }
void BM_Metrics_Cjk_OneXftFont(benchmark::State &s) { metricsOneFont(s, cjk); }
void BM_Metrics_Cjk_Text(benchmark::State &s) { metricsText(s, cjk); }
void BM_Draw_Ascii_OneXftFont(benchmark::State &s) { drawOneFont(s, ascii); }
void BM_Draw_Ascii_Text(benchmark::State &s) { drawText(s, ascii); }
void BM_Draw_Cjk_OneXftFont(benchmark::State &s) { drawOneFont(s, cjk); }
void BM_Draw_Cjk_Text(benchmark::State &s) { drawText(s, cjk); }
void BM_FirstTitle_Ascii(benchmark::State &s) { firstTitle(s, ascii); }
void BM_FirstTitle_Cjk(benchmark::State &s) { firstTitle(s, cjk); }

}  // namespace

BENCHMARK(BM_Metrics_Ascii_OneXftFont)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Metrics_Ascii_Text)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Metrics_Cjk_OneXftFont)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Metrics_Cjk_Text)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Draw_Ascii_OneXftFont)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Draw_Ascii_Text)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Draw_Cjk_OneXftFont)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Draw_Cjk_Text)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstTitle_Ascii)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstTitle_Cjk)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
