// Small text helpers shared by the readers of files and of configuration words.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace Rondure {

// Without the blanks and tabs at both ends, and a carriage return at the end
// (files written on other systems end their lines with one).
inline std::string_view trimBlanks(std::string_view text) {
    size_t start = 0, end = text.size();
    while (start < end && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r'))
        --end;
    return text.substr(start, end - start);
}

// A-Z made a-z and nothing else, so that what depends on it does not
// depend on a locale.
inline char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
inline std::string asciiLower(std::string_view text) {
    std::string result(text);
    for (char &c : result)
        c = asciiLower(c);
    return result;
}

// Whether `text` ends with `ending` (written in lower case), A-Z folded.
inline bool endsWithFolded(std::string_view text, std::string_view ending) {
    if (text.size() < ending.size())
        return false;
    for (size_t i = 0; i < ending.size(); ++i)
        if (asciiLower(text[text.size() - ending.size() + i]) != ending[i])
            return false;
    return true;
}

// The value of one hexadecimal digit, -1 for any other character.
inline int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A word from a file as a message may repeat it: control bytes escaped as
// \xNN, and cut after `most` characters (never inside a UTF-8 sequence)
// with "..." where it was cut, so that a message stays one readable line.
inline std::string printableWord(std::string_view word, size_t most = 80) {
    std::string out;
    size_t characters = 0;
    for (size_t i = 0; i < word.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        // A continuation byte belongs to the character before it.
        if ((c & 0xC0) != 0x80 && characters++ == most) {
            out += "...";
            break;
        }
        if (c < 0x20 || c == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace Rondure
