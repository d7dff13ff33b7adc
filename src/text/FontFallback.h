// Fonts that draw the characters a configured font lacks, from fontconfig's sorted list for it.
#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <bitset>
#include <string>
#include <unordered_map>
#include <vector>

namespace Rondure {

// Finds, for each character, the font that draws it: the primary font when
// its charset has the character, else the first font of fontconfig's sorted
// list for the primary's pattern whose charset has it. The list is built on
// the first character the primary lacks and fonts are opened as characters
// need them; both are kept until the object dies.
class FontFallback {
public:
    // At most this many fonts are opened besides the primary; characters that
    // would need another one stay with the primary (and its missing glyph).
    static constexpr size_t maxFonts = 16;

    // `family`, `size` and `dpi` (0: Xft's own) are what `primary` was
    // opened with; `primary` stays owned by the caller and must outlive
    // this object.
    FontFallback(Display *display, int screen, const std::string &family, double size,
                 XftFont *primary, double dpi = 0.0);
    virtual ~FontFallback();
    FontFallback(const FontFallback &) = delete;
    FontFallback &operator=(const FontFallback &) = delete;

    // The font to draw `character` with; the primary when no font has it.
    XftFont *fontFor(FcChar32 character);
    bool hasCharacter(FcChar32 character) const;
    // Fonts of the sorted list opened, or tried and failed, so far.
    size_t openedFonts() const { return opened.size(); }

private:
    XftFont *search(FcChar32 character);
    void sortFonts();
    XftFont *openFont(int index);

    Display *display;
    int screen;
    std::string family;
    double size;
    double dpi;
    XftFont *primary;
    // The primary's charset below U+0100, where most titles live, read once.
    std::bitset<256> primaryLatin1;

    FcPattern *pattern = nullptr;
    FcFontSet *sorted = nullptr;
    bool sortTried = false;
    // Fonts of the sorted list by index there; null for one that failed to open.
    std::unordered_map<int, XftFont *> opened;
    // What earlier searches found, so that a title measured again and again
    // while it is cut does not walk the list each time.
    std::unordered_map<FcChar32, XftFont *> found;
};

}  // namespace Rondure
