// How one configuration line is cut into arguments.
#include <gtest/gtest.h>

#include "config/Settings.h"

#include <vector>

using Rondure::Settings;
using Arguments = std::vector<std::string>;

namespace {

// Feeds single lines to Settings::Statement and compares what comes back, without a file or a
// display. split cuts a line at the separators listed here, and findSeparator tells where the next
// separator that counts lies, or npos. cutAt shortens the statement it is called on, which is how
// a comment is dropped, and trim strips a set of characters from both ends of a text. Most cases
// sit in tables whose failure output names the line that was tried.
const char blanks[] = " \t";

struct SplitCase {
    const char *line;
    Arguments expected;
};

}  // namespace

TEST(Statement, SplitsLikeTheFileFormatSays) {
    // Separators do not merge: two blanks in a row enclose an empty argument, and a trailing blank
    // leaves one at the end. Leading blanks are skipped before a word, yet a line of three blanks
    // alone gives four empty arguments. A carriage return at the end of the line vanishes.
    const SplitCase cases[] = {
        {"size 48", {"size", "48"}},
        {"size\t48", {"size", "48"}},
        {"  size 48", {"size", "48"}},
        {"size  48", {"size", "", "48"}},
        {"size \t48", {"size", "", "48"}},
        {"size 48 ", {"size", "48", ""}},
        {"   ", {"", "", "", ""}},
        {"", {""}},
        {"\r", {""}},
        {"key Escape Disappear\r", {"key", "Escape", "Disappear"}},
        {"key Escape Disappear \r", {"key", "Escape", "Disappear", ""}},
        {"icon \"Web Browser\" \"firefox --new-window\"",
         {"icon", "Web Browser", "firefox --new-window"}},
        {"icon a\\ b c", {"icon", "a\\ b", "c"}},
        {"icon a\\\tb c", {"icon", "a\\\tb", "c"}},
        // An escaped quote neither ends the run nor loses its backslash.
        {"icon \"a \\\" b\" c", {"icon", "a \\\" b", "c"}},
        {"icon \"rest of the line\tstays one", {"icon", "rest of the line\tstays one"}},
        {"icon a\\", {"icon", "a\\"}},
        {"icon a\\ ", {"icon", "a\\"}},
        {"icon \"b\\", {"icon", "b\\"}},
        {"icon \"b\\\"", {"icon", "b\\"}},
        // Quotes go only at the ends of an argument.
        {"x\"y z\"w v", {"x\"y z\"w", "v"}},
        {"\"a\"\"b\" c", {"a\"\"b", "c"}},
        {"a \"\" b", {"a", "", "b"}},
        {"\"\"\"", {""}},
        {"\"trigger\" key F1", {"trigger", "key", "F1"}},
        {"a\nb", {"a\nb"}},
    };
    // In the row that ends in an escaped quote, the quote does not close the run but is still
    // stripped from the end, so "b" keeps just its backslash.
    for (const auto &c : cases)
        EXPECT_EQ(Settings::Statement(c.line).split(blanks), c.expected) << "line: " << c.line;
}

TEST(Statement, SplitKeepsBytesThatAreNoSeparators) {
    // The length is given because a string made from the literal alone would end at the zero byte.
    std::string line("a\0b c", 5);
    Arguments expected = {std::string("a\0b", 3), "c"};
    EXPECT_EQ(Settings::Statement(line).split(blanks), expected);
}

TEST(Statement, FindSeparatorSkipsEscapesAndQuotedRuns) {
    // The result counts from the start of the line, not from the given start: "a b c" searched
    // from 2 gives 3. A quoted run that never closes hides every separator after it.
    const struct {
        const char *line;
        size_t start;
        size_t expected;
    } cases[] = {
        {"a b", 0, 1},
        {"a b c", 2, 3},
        {"\"a b\" c", 0, 5},
        {"a\\ b c", 0, 4},
        {"a\\ b", 0, std::string::npos},
        {"a\\", 0, std::string::npos},
        {"\"a b", 0, std::string::npos},
        {"\"a\\\" b\" c", 0, 7},
        {"ab", 2, std::string::npos},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Settings::Statement(c.line).findSeparator(blanks, c.start), c.expected)
            << "line: " << c.line << " from " << c.start;
}

TEST(Statement, CutAtRemovesFromTheFirstOccurrence) {
    // Quotes give no protection here: the "#" inside "a#b" cuts too. The blank before a comment
    // stays.
    const struct {
        const char *line;
        const char *expected;
    } cases[] = {
        {"zoom 1.5 # bigger", "zoom 1.5 "},
        {"a#b#c", "a"},
        {"#only a comment", ""},
        {"no comment", "no comment"},
        {"icon \"a#b\" c", "icon \"a"},
    };
    for (const auto &c : cases) {
        Settings::Statement statement(c.line);
        statement.cutAt('#');
        EXPECT_EQ(statement, c.expected) << "line: " << c.line;
    }
}

TEST(Statement, TrimRemovesOnlyFromTheEnds) {
    const char set[] = " \t\r\n\"";
    EXPECT_EQ(Settings::Statement::trim("\"\t x y \r\n\"", set), "x y");
    EXPECT_EQ(Settings::Statement::trim("a\"b", set), "a\"b");
    EXPECT_EQ(Settings::Statement::trim("", set), "");
    EXPECT_EQ(Settings::Statement::trim(" \" \r", set), "");
    // Stripping goes on from each end until a character outside the set, whatever the order of
    // those in it.
    EXPECT_EQ(Settings::Statement::trim("abcba", "ab"), "c");
}
