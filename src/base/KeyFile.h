// Files of "[Group]" headers and "key=value" lines (icon theme indexes,
// toolkit settings, desktop entries), read from text in memory.
#pragma once

#include <cstddef>
#include <string_view>

namespace Rondure {

// Steps through the lines that mean something: group headers, and the
// entries of a group. Lines are trimmed of blanks and tabs (and a carriage
// return at the end); empty lines and those starting with "#" or ";" are
// comments. A line starting with "[" is a header only when it ends with
// "]"; any other such line ends the group, and what follows belongs to
// none until the next header. Entries outside a group, lines without "=",
// and lines longer than the limit (counted before trimming) are passed
// over. Key and value are trimmed; nothing else (quotes, escapes, the
// locale in "Name[de]") is interpreted.
class KeyFile {
public:
    static constexpr size_t defaultLineLimit = 64 * 1024;

    // `content` must outlive the reader and what it hands out.
    explicit KeyFile(std::string_view content, size_t limit = defaultLineLimit)
        : text(content), lineLimit(limit) {}

    // Steps to the next header or entry; false at the end.
    bool next();
    // Whether the line reached is a header; group() names the group of the
    // line reached, key() and value() are those of an entry.
    bool atHeader() const { return header; }
    std::string_view group() const { return currentGroup; }
    std::string_view key() const { return currentKey; }
    std::string_view value() const { return currentValue; }

private:
    std::string_view text;
    size_t lineLimit;
    size_t position = 0;
    bool inGroup = false;
    bool header = false;
    std::string_view currentGroup, currentKey, currentValue;
};

}  // namespace Rondure
