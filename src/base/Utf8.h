// Character boundaries in UTF-8 text, for the readers that cut text and those that draw it.
#pragma once

#include <cstddef>
#include <string_view>

namespace Rondure {

// Length of the well-formed UTF-8 sequence at text[i] (no overlong forms,
// no surrogates, nothing above U+10FFFF), 0 if there is none.
size_t utf8SequenceLength(std::string_view text, size_t i);

// `text` without a character that its end cuts short: the lead byte of a
// sequence longer than what is left, and what follows it.
std::string_view withoutCutCharacter(std::string_view text);

}  // namespace Rondure
