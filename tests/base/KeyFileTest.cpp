// The one reader of "[Group]" / "key=value" files, from strings.
#include <gtest/gtest.h>

#include "base/KeyFile.h"

#include <string>

using namespace Rondure;

namespace {

// What the reader hands out, one "[group]" or "group: key=value" per line.
std::string readOut(const std::string &text, size_t limit = KeyFile::defaultLineLimit) {
    std::string seen;
    KeyFile file(text, limit);
    while (file.next()) {
        if (file.atHeader())
            seen += "[" + std::string(file.group()) + "]\n";
        else
            seen += std::string(file.group()) + ": " + std::string(file.key()) + "=" +
                    std::string(file.value()) + "\n";
    }
    return seen;
}

}  // namespace

TEST(KeyFile, HeadersEntriesAndWhatIsPassedOver) {
    const struct {
        const char *name, *text, *expected;
    } cases[] = {
        {"groups and entries", "[A]\nx=1\n[B]\ny=2", "[A]\nA: x=1\n[B]\nB: y=2\n"},
        {"blanks around everything, Windows line ends", "  [A] \r\n\t x \t=  1 2 \r\n",
         "[A]\nA: x=1 2\n"},
        {"comments and blank lines", "# c\n[A]\n\n; c=1\n  # x=2\nx=3\n", "[A]\nA: x=3\n"},
        {"the first = splits", "[A]\nExec=a b=c\n=v\nk=\n", "[A]\nA: Exec=a b=c\nA: =v\nA: k=\n"},
        {"entries before any group", "x=1\n[A]\ny=2\n", "[A]\nA: y=2\n"},
        {"lines without =", "[A]\njust words\nx=1\n", "[A]\nA: x=1\n"},
        // A broken header must not let its entries pass for the group before.
        {"a header without its ] ends the group", "[A]\nx=1\n[B\ny=2\n[C]\nz=3\n",
         "[A]\nA: x=1\n[C]\nC: z=3\n"},
        {"text after the ]", "[A]\n[B]x\ny=2\n", "[A]\n"},
        {"an empty group name is a group", "[]\nx=1\n", "[]\n: x=1\n"},
        {"blanks inside the brackets stay", "[ A ]\nx=1\n", "[ A ]\n A : x=1\n"},
        {"nothing", "", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readOut(c.text), c.expected) << c.name;
}

TEST(KeyFile, LinesOverTheLimitArePassedOverWholeAndTheGroupGoesOn) {
    const std::string atLimit = "[A]\nk=" + std::string(6, 'v') + "\n";  // the entry's 8 bytes
    EXPECT_EQ(readOut(atLimit, 8), "[A]\nA: k=vvvvvv\n");
    EXPECT_EQ(readOut("[A]\nk=" + std::string(7, 'v') + "\nj=1\n", 8), "[A]\nA: j=1\n");
    // Counted before trimming, carriage return included.
    EXPECT_EQ(readOut("[A]\nk=vvvvvv\r\n", 8), "[A]\n");
    EXPECT_EQ(readOut("[Too long]\nk=1\n", 8), "");
}
