// Lowering UTF-8 text character by character with the C.UTF-8 locale's table.
#include "text/CaseFold.h"

#include "text/Text.h"

#include <locale.h>
#include <wctype.h>

namespace Rondure {

namespace {

// Made once and kept: a locale object costs a file lookup.
locale_t unicodeTable() {
    static const locale_t table = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    return table;
}

void append(std::string &out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xc0 | c >> 6);
        out += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += char(0xe0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3f));
        out += char(0x80 | (c & 0x3f));
    } else {
        out += char(0xf0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3f));
        out += char(0x80 | (c >> 6 & 0x3f));
        out += char(0x80 | (c & 0x3f));
    }
}

}  // namespace

std::string foldCase(const std::string &text) {
    const std::string utf8 = Text::toUtf8(text);
    const locale_t table = unicodeTable();
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out += char(lead >= 'A' && lead <= 'Z' ? lead + ('a' - 'A') : lead);
            ++i;
            continue;
        }
        // toUtf8 gave well-formed UTF-8: the lead byte tells the length.
        const size_t length = lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        char32_t c = lead & (0x7f >> length);
        for (size_t k = 1; k < length; ++k)
            c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3f);
        i += length;
        if (table != locale_t(nullptr))
            c = char32_t(towlower_l(wint_t(c), table));
        append(out, c);
    }
    return out;
}

}  // namespace Rondure
