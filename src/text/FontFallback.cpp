// The sorted font list for the configured font, searched per character and opened lazily.
#include "text/FontFallback.h"

namespace Rondure {

namespace {

// Distinct characters remembered; a title of random code points must not
// grow the table without end.
constexpr size_t maxRemembered = 4096;

}  // namespace

FontFallback::FontFallback(Display *fallbackDisplay, int fallbackScreen,
                           const std::string &fontFamily, double fontSize, XftFont *primaryFont,
                           double fontDpi)
    : display(fallbackDisplay), screen(fallbackScreen), family(fontFamily), size(fontSize),
      dpi(fontDpi), primary(primaryFont) {
    for (FcChar32 c = 0; c < primaryLatin1.size(); ++c)
        primaryLatin1[c] = XftCharExists(display, primary, c);
}

FontFallback::~FontFallback() {
    for (auto &entry : opened)
        if (entry.second)
            XftFontClose(display, entry.second);
    if (sorted)
        FcFontSetDestroy(sorted);
    if (pattern)
        FcPatternDestroy(pattern);
}

bool FontFallback::hasCharacter(FcChar32 character) const {
    if (character < primaryLatin1.size())
        return primaryLatin1[character];
    return XftCharExists(display, primary, character);
}

XftFont *FontFallback::fontFor(FcChar32 character) {
    if (hasCharacter(character))
        return primary;
    auto known = found.find(character);
    if (known != found.end())
        return known->second;
    XftFont *font = search(character);
    if (found.size() >= maxRemembered)
        found.clear();
    found.emplace(character, font);
    return font;
}

XftFont *FontFallback::search(FcChar32 character) {
    if (!sortTried)
        sortFonts();
    if (!sorted)
        return primary;
    for (int i = 0; i < sorted->nfont; ++i) {
        FcCharSet *charset = nullptr;
        if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch ||
            !FcCharSetHasChar(charset, character))
            continue;
        auto have = opened.find(i);
        if (have != opened.end()) {
            if (have->second)
                return have->second;
            continue;  // failed to open before; the next font may do
        }
        if (openedFonts() >= maxFonts)
            continue;  // a later font already open may still have it
        if (XftFont *font = openFont(i))
            return font;
    }
    return primary;
}

void FontFallback::sortFonts() {
    sortTried = true;
    // Built as the primary was (XftFontOpen, then XftFontMatch), so that the
    // list is ordered for the same request.
    pattern = FcPatternCreate();
    if (!pattern)
        return;
    if (!FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str())) ||
        !FcPatternAddDouble(pattern, FC_SIZE, size) ||
        (dpi > 0 && !FcPatternAddDouble(pattern, FC_DPI, dpi)) ||
        !FcConfigSubstitute(nullptr, pattern, FcMatchPattern)) {
        FcPatternDestroy(pattern);
        pattern = nullptr;
        return;
    }
    XftDefaultSubstitute(display, screen, pattern);
    FcResult result;
    // Trimmed: a font that covers nothing the ones before it cover is never
    // the first to have a character.
    sorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
}

XftFont *FontFallback::openFont(int index) {
    FcPattern *prepared = FcFontRenderPrepare(nullptr, pattern, sorted->fonts[index]);
    XftFont *font = prepared ? XftFontOpenPattern(display, prepared) : nullptr;
    // On success the font owns the pattern.
    if (prepared && !font)
        FcPatternDestroy(prepared);
    opened.emplace(index, font);
    return font;
}

}  // namespace Rondure
