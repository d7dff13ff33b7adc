// Finding where UTF-8 characters begin and end.
#include "base/Utf8.h"

namespace Rondure {

namespace {

// How long the sequence a lead byte opens says it is; 0 for a byte that
// opens none.
size_t announcedLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if (lead >= 0xc2 && lead <= 0xdf)
        return 2;
    if (lead >= 0xe0 && lead <= 0xef)
        return 3;
    if (lead >= 0xf0 && lead <= 0xf4)
        return 4;
    return 0;
}

bool continuation(unsigned char byte) { return (byte & 0xc0) == 0x80; }

}  // namespace

size_t utf8SequenceLength(std::string_view s, size_t i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    const size_t length = announcedLength(lead);
    if (length <= 1)
        return length;
    unsigned char low = 0x80, high = 0xbf;  // bounds of the second byte
    if (lead == 0xe0)
        low = 0xa0;  // overlong
    else if (lead == 0xed)
        high = 0x9f;  // surrogates
    else if (lead == 0xf0)
        low = 0x90;  // overlong
    else if (lead == 0xf4)
        high = 0x8f;  // above U+10FFFF
    if (i + length > s.size())
        return 0;
    if (byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (size_t k = 2; k < length; ++k)
        if (!continuation(byte(i + k)))
            return 0;
    return length;
}

std::string_view withoutCutCharacter(std::string_view text) {
    // A sequence is at most four bytes: its lead lies within the last four.
    for (size_t back = 1; back <= 4 && back <= text.size(); ++back) {
        const unsigned char byte = static_cast<unsigned char>(text[text.size() - back]);
        if (continuation(byte))
            continue;
        return announcedLength(byte) > back ? text.substr(0, text.size() - back) : text;
    }
    return text;
}

}  // namespace Rondure
