// Cutting one configuration line into its arguments.
#include "config/Settings.h"

#include <cstring>

namespace Rondure {

namespace {

// strchr also finds the terminating null of the set, so without the first test a null character
// would count as a member of every set.
bool isIn(char c, const char *set) { return c != '\0' && strchr(set, c) != nullptr; }

}  // namespace

Settings::Statement::~Statement() = default;

// Works on the raw characters: quotes and backslashes make no difference here, and a text without
// the character stays as it is.
void Settings::Statement::cutAt(char c) {
    size_type at = find(c);
    if (at != npos)
        erase(at);
}

// Gives the index of the first separator at or after start that is neither escaped nor quoted. An
// unclosed quote also gives npos, so split takes the rest of the line as one argument.
Settings::Statement::size_type Settings::Statement::findSeparator(const char *separators,
                                                                  size_type start) const {
    const size_type length = size();
    size_type i = start;
    while (i < length) {
        char c = (*this)[i];
        if (c == '\\') {
            // An escaped character never separates; a final backslash ends it.
            if (i + 1 >= length)
                return npos;
            i += 2;
            continue;
        }
        if (c == '"') {
            size_type j = i + 1;
            // An escaped quote does not close the string. The step of two can end one past the
            // length, hence the >= below.
            while (j < length && (*this)[j] != '"')
                j += (*this)[j] == '\\' ? 2 : 1;
            if (j >= length)
                return npos;
            i = j;  // the closing quote is checked like any other character
        }
        if (isIn((*this)[i], separators))
            return i;
        ++i;
    }
    return npos;
}

std::string Settings::Statement::trim(const std::string &text, const char *characters) {
    size_type first = 0;
    size_type last = text.size();
    while (first < last && isIn(text[first], characters))
        ++first;
    while (last > first && isIn(text[last - 1], characters))
        --last;
    return text.substr(first, last - first);
}

// With a space as separator, a "b c" d is cut at 1 and 7 and gives a, b c and d. Backslashes stay
// in the arguments, and the result has at least one element.
Settings::Arguments Settings::Statement::split(const char *separators) const {
    static const char trimmed[] = " \t\r\n\"";
    Arguments arguments;
    size_type start = 0;
    while (start < size() && isIn((*this)[start], separators))
        ++start;
    // Text made up only of separators is cut from its beginning after all: two commas, split at
    // commas, give three empty arguments.
    if (start == size())
        start = 0;
    for (;;) {
        size_type at = findSeparator(separators, start);
        if (at == npos) {
            arguments.push_back(trim(substr(start), trimmed));
            return arguments;
        }
        arguments.push_back(trim(substr(start, at - start), trimmed));
        start = at + 1;
    }
}

}  // namespace Rondure
