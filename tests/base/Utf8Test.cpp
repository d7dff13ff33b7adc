// A cut at the end of UTF-8 text: what a character left short loses, and what stays.
#include <gtest/gtest.h>

#include "base/Utf8.h"

#include <string>

using namespace Rondure;

TEST(Utf8, ACharacterCutShortAtTheEndGoes) {
    const struct {
        const char *name;
        std::string text;
        std::string kept;
    } cases[] = {
        {"empty", "", ""},
        {"whole characters", "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
        {"two of three bytes", "ab\xe2\x82", "ab"},
        {"one of two", "ab\xc3", "ab"},
        {"three of four", "a\xf0\x9f\x98", "a"},
        {"only a lead byte", "\xe2", ""},
        // Not a cut of a character: left for the readers of broken text.
        {"a stray continuation byte", "ab\x80", "ab\x80"},
        {"a byte that opens nothing", "ab\xff", "ab\xff"},
        {"a lead byte whose sequence is complete", "\xe2\x82\xac", "\xe2\x82\xac"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(withoutCutCharacter(c.text)), c.kept);
    }
}
