// Anti-aliased text drawn with Xft into one drawable, with its font and colour.
#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <vector>

namespace Rondure {

class FontFallback;

class Text {
public:
    // A colour of six (red, green, blue) or eight (alpha first) hexadecimal
    // digits. Parsing stops at the first field that is not two hex digits;
    // that field keeps what its leading digit gave and the rest their defaults.
    class Color {
    public:
        Color() {}
        // Throws "invalid color" unless `text` has 6 or 8 characters.
        explicit Color(const std::string &text);
        virtual ~Color() {}
        // 0xAARRGGBB.
        unsigned int getArgb() const;

        int alpha = 255;
        int red = 0;
        int green = 0;
        int blue = 0;
    };

    class Font {
    public:
        Font() {}
        Font(const std::string &fontFamily, double fontSize, const Color &fontColor)
            : family(fontFamily), size(fontSize), color(fontColor) {}
        virtual ~Font() {}

        std::string family;
        double size = 0.0;
        Color color;
        // Dots per inch the points are taken at; 0: Xft's own (Xft.dpi as
        // the connection opened, else the screen's).
        double dpi = 0.0;
    };

    // Ink extents of the whole string as drawn, over all its fonts: x from
    // the left ink edge to the origin, y from the baseline up to the top of
    // the ink.
    class Metrics {
    public:
        virtual ~Metrics() {}
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    // Draws into `drawable` of `visual` for the life of the object.
    // Throws "cannot open font" when the font or drawing context fails.
    // Characters the font lacks are drawn and measured with fontconfig's
    // fallback fonts for them (see FontFallback).
    Text(Display *display, Drawable drawable, Visual *visual, const Font &font);
    virtual ~Text();
    Text(const Text &) = delete;
    Text &operator=(const Text &) = delete;

    virtual void setColor(const Color &color);
    // Baseline origin at x, y. Valid UTF-8 is drawn as UTF-8, anything else
    // byte by byte as Latin-1 (see isUtf8).
    virtual void drawString(int x, int y, const std::string &string);
    virtual Metrics getMetrics(const std::string &string);

    // True when `string` is well-formed UTF-8 (no overlong forms, no
    // surrogates, nothing above U+10FFFF).
    static bool isUtf8(const std::string &string);
    // Valid UTF-8 unchanged; otherwise every byte read as Latin-1 and
    // re-encoded, so that cutting the result never changes how it reads.
    static std::string toUtf8(const std::string &string);
    // Removes the last character: the last code point of valid UTF-8, else
    // the last byte. Nothing happens to an empty string.
    static void dropLastCharacter(std::string &string);

protected:
    // One stretch of characters drawn with one font.
    struct Run {
        XftFont *font;
        size_t begin, end;
    };
    // False when the font has every character, which then goes the way of
    // one Xft call; else the characters of `string` and their runs.
    bool splitRuns(const std::string &string, bool utf8);

    Display *display;
    XftFont *font = nullptr;
    XftDraw *draw = nullptr;
    XftColor color{};
    bool colorAllocated = false;
    std::unique_ptr<FontFallback> fallback;
    std::vector<FcChar32> characters;
    std::vector<Run> runs;
};

}  // namespace Rondure
