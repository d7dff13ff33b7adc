// Lowering text for matching: ASCII, other scripts, and bytes that are not UTF-8.
#include <gtest/gtest.h>

#include "text/CaseFold.h"

using namespace Rondure;

TEST(CaseFold, LowersEveryScriptAndReadsOtherBytesAsLatin1) {
    const struct {
        const char *text;
        const char *folded;
    } cases[] = {
        {"Firefox - Mail", "firefox - mail"},
        {"ÉDITIONS Élan", "éditions élan"},
        {"ЖУРНАЛ Журнал", "журнал журнал"},
        {"ΑΘΗΝΑ", "αθηνα"},
        // Already lower, digits and signs stay as they are.
        {"~/src 42 %", "~/src 42 %"},
        // WM_NAME in Latin-1: "Ä" is the byte 0xc4 alone.
        {"\xc4rger", "\xc3\xa4rger"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(foldCase(c.text), c.folded) << c.text;
}
