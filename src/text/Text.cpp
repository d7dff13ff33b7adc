// Xft text drawing and measuring, colour parsing, and UTF-8 aware cutting.
#include "text/Text.h"

#include "base/Strings.h"
#include "base/Utf8.h"
#include "text/FontFallback.h"

#include <algorithm>
#include <climits>

namespace Rondure {

namespace {

// Draws and measures strings with Xft, parses colours, and converts and cuts text by whole
// characters. Drawing and measuring both go through splitRuns first: when the main font has every
// character, one Xft call handles the string; otherwise the caller walks the runs, moving a pen on
// by each run's advance. The vectors characters and runs are scratch shared by both, so they hold
// the last split and not a lasting result. A string that is not well-formed UTF-8 is taken as
// Latin-1, one character per byte.
const FcChar8 *bytes(const std::string &s) { return reinterpret_cast<const FcChar8 *>(s.data()); }

// The character at s[i], which advances past it: a code point of UTF-8 that
// isUtf8 accepted, else one Latin-1 byte.
FcChar32 characterAt(const std::string &s, size_t &i, bool utf8) {
    auto byte = [&](size_t k) { return FcChar32(static_cast<unsigned char>(s[k])); };
    FcChar32 lead = byte(i);
    if (!utf8 || lead < 0x80) {
        ++i;
        return lead;
    }
    size_t length = lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    // The mask keeps the lead byte's payload: 5, 4 or 3 bits for lengths 2, 3 and 4. Bytes C3 A9
    // give 3, then 3 << 6 | 0x29 = 0xE9.
    FcChar32 value = lead & (0x7f >> length);
    for (size_t k = 1; k < length; ++k)
        value = value << 6 | (byte(i + k) & 0x3f);
    i += length;
    return value;
}

}  // namespace

Text::Color::Color(const std::string &text) {
    if (text.size() != 6 && text.size() != 8)
        throw "invalid color";
    int *fields[4] = {&alpha, &red, &green, &blue};
    // Six digits skip the alpha field, which stays at 255, and begin with red.
    int first = text.size() == 8 ? 0 : 1;
    size_t at = 0;
    for (int f = first; f < 4; ++f, at += 2) {
        int high = hexDigit(text[at]);
        // Fields already parsed stay: "12G456" gives red 18 and leaves green and blue at 0, while
        // "1G3456" gives red 1.
        if (high < 0)
            break;
        int low = hexDigit(text[at + 1]);
        if (low < 0) {
            *fields[f] = high;
            break;
        }
        *fields[f] = high * 16 + low;
    }
}

// The fields are public and may hold anything, so each is masked to a byte before shifting and
// cannot spill into its neighbour.
unsigned int Text::Color::getArgb() const {
    return (unsigned(alpha) & 0xff) << 24 | (unsigned(red) & 0xff) << 16 |
           (unsigned(green) & 0xff) << 8 | (unsigned(blue) & 0xff);
}

Text::Text(Display *textDisplay, Drawable drawable, Visual *visual, const Font &textFont)
    : display(textDisplay) {
    int screen = DefaultScreen(display);
    if (textFont.dpi > 0)
        font = XftFontOpen(display, screen, XFT_FAMILY, XftTypeString, textFont.family.c_str(),
                           XFT_SIZE, XftTypeDouble, textFont.size, XFT_DPI, XftTypeDouble,
                           textFont.dpi, nullptr);
    else
        font = XftFontOpen(display, screen, XFT_FAMILY, XftTypeString, textFont.family.c_str(),
                           XFT_SIZE, XftTypeDouble, textFont.size, nullptr);
    draw = XftDrawCreate(display, drawable, visual, DefaultColormap(display, screen));
    // The destructor does not run for an object whose constructor throws, so whichever of the two
    // was obtained is released here, and both again in the catch below.
    if (!font || !draw) {
        if (draw)
            XftDrawDestroy(draw);
        if (font)
            XftFontClose(display, font);
        throw "cannot open font";
    }
    try {
        fallback = std::make_unique<FontFallback>(display, screen, textFont.family, textFont.size,
                                                  font, textFont.dpi);
    } catch (...) {
        XftDrawDestroy(draw);
        XftFontClose(display, font);
        throw;
    }
    setColor(textFont.color);
}

Text::~Text() {
    // The fallback fonts go first: they were opened after the primary.
    fallback.reset();
    int screen = DefaultScreen(display);
    if (colorAllocated)
        XftColorFree(display, DefaultVisual(display, screen), DefaultColormap(display, screen),
                     &color);
    XftDrawDestroy(draw);
    XftFontClose(display, font);
}

void Text::setColor(const Color &textColor) {
    int screen = DefaultScreen(display);
    Visual *visual = DefaultVisual(display, screen);
    Colormap colormap = DefaultColormap(display, screen);
    // RENDER takes premultiplied colours; straight channels would draw a
    // translucent colour as if it were opaque.
    auto channel = [&](int c) {
        // 257 stretches 0..255 to 0..65535, as 255 * 257 = 65535. Red 255 at alpha 128 becomes
        // 65535 * 128 / 255 = 32896, equal to the alpha value itself.
        return static_cast<unsigned short>(c * 257 * textColor.alpha / 255);
    };
    XRenderColor value;
    value.red = channel(textColor.red);
    value.green = channel(textColor.green);
    value.blue = channel(textColor.blue);
    value.alpha = static_cast<unsigned short>(textColor.alpha * 257);
    XftColor allocated;
    // The old colour is given up after the new one is obtained, so a failure leaves the text
    // drawable in the colour it had.
    if (!XftColorAllocValue(display, visual, colormap, &value, &allocated))
        return;
    if (colorAllocated)
        XftColorFree(display, visual, colormap, &color);
    color = allocated;
    colorAllocated = true;
}

// Finds out whether one font is enough, without touching the scratch vectors if so; an empty
// string also counts as needing no split.
bool Text::splitRuns(const std::string &string, bool utf8) {
    size_t i = 0;
    while (i < string.size()) {
        size_t at = i;
        if (!fallback->hasCharacter(characterAt(string, i, utf8))) {
            // characterAt has already moved past the missing character. Without stepping back, one
            // at the very end would leave i at the string's size and look like full coverage.
            i = at;
            break;
        }
    }
    if (i == string.size())
        return false;
    characters.clear();
    runs.clear();
    for (size_t k = 0; k < string.size();)
        characters.push_back(characterAt(string, k, utf8));
    for (size_t k = 0; k < characters.size(); ++k) {
        XftFont *chosen = fallback->fontFor(characters[k]);
        // Neighbours with the same font share a run. If only the middle of three characters needs
        // another font, the runs are [0,1), [1,2) and [2,3); a character no font has gets the main
        // font and joins its neighbours.
        if (runs.empty() || runs.back().font != chosen)
            runs.push_back(Run{chosen, k, k + 1});
        else
            runs.back().end = k + 1;
    }
    return true;
}

void Text::drawString(int x, int y, const std::string &string) {
    bool utf8 = isUtf8(string);
    if (!splitRuns(string, utf8)) {
        if (utf8)
            XftDrawStringUtf8(draw, &color, font, x, y, bytes(string), int(string.size()));
        else
            XftDrawString8(draw, &color, font, x, y, bytes(string), int(string.size()));
        return;
    }
    // Wider than int, so that the advances of a long string add up without overflow; the range
    // check below guards the cast.
    long long pen = x;
    for (const Run &run : runs) {
        const FcChar32 *start = characters.data() + run.begin;
        int length = int(run.end - run.begin);
        XGlyphInfo info{};
        XftTextExtents32(display, run.font, start, length, &info);
        if (pen < INT_MIN || pen > INT_MAX)
            break;
        XftDrawString32(draw, &color, run.font, int(pen), y, start, length);
        pen += info.xOff;
    }
}

Text::Metrics Text::getMetrics(const std::string &string) {
    XGlyphInfo info{};
    Metrics metrics;
    bool utf8 = isUtf8(string);
    if (!splitRuns(string, utf8)) {
        if (utf8)
            XftTextExtentsUtf8(display, font, bytes(string), int(string.size()), &info);
        else
            XftTextExtents8(display, font, bytes(string), int(string.size()), &info);
        metrics.x = info.x;
        metrics.y = info.y;
        metrics.width = info.width;
        metrics.height = info.height;
        return metrics;
    }
    // The union of the runs' boxes, placed along the pen as Xft places the
    // boxes of the glyphs within one run.
    long long pen = 0, left = 0, top = 0, right = 0, bottom = 0;
    for (size_t r = 0; r < runs.size(); ++r) {
        const Run &run = runs[r];
        XftTextExtents32(display, run.font, characters.data() + run.begin,
                         int(run.end - run.begin), &info);
        // Xft's x is the distance from the left ink edge to the origin, hence the subtraction. A
        // first run with x 0, width 10 and advance 12 covers 0 to 10; a second with x -1 and width
        // 8 covers 13 to 21, so the union is 21 wide.
        long long runLeft = pen - info.x, runTop = -info.y;
        long long runRight = runLeft + info.width, runBottom = runTop + info.height;
        // The first run sets the box outright; merging it with the zeros would always include the
        // origin, even where no ink touches it.
        if (r == 0) {
            left = runLeft, top = runTop, right = runRight, bottom = runBottom;
        } else {
            left = std::min(left, runLeft);
            top = std::min(top, runTop);
            right = std::max(right, runRight);
            bottom = std::max(bottom, runBottom);
        }
        pen += info.xOff;
    }
    auto clamp = [](long long v) {
        return int(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, v)));
    };
    // The signs turn back to Xft's convention, so callers read the result the same way as in the
    // single-font case.
    metrics.x = clamp(-left);
    metrics.y = clamp(-top);
    metrics.width = clamp(right - left);
    metrics.height = clamp(bottom - top);
    return metrics;
}

bool Text::isUtf8(const std::string &string) {
    for (size_t i = 0; i < string.size();) {
        size_t length = utf8SequenceLength(string, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string Text::toUtf8(const std::string &string) {
    if (isUtf8(string))
        return string;
    std::string result;
    // Each byte becomes at most two: E9 turns into C3 A9.
    result.reserve(string.size() * 2);
    for (unsigned char c : string) {
        if (c < 0x80)
            result += char(c);
        else {
            result += char(0xc0 | c >> 6);
            result += char(0x80 | (c & 0x3f));
        }
    }
    return result;
}

void Text::dropLastCharacter(std::string &string) {
    if (string.empty())
        return;
    if (!isUtf8(string)) {
        string.pop_back();
        return;
    }
    // Steps back over continuation bytes (10xxxxxx) to the lead byte. For 61 C3 A9, end goes from
    // 2 to 1 and the erase leaves 61.
    size_t end = string.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(string[end]) & 0xc0) == 0x80)
        --end;
    string.erase(end);
}

}  // namespace Rondure
