// Menu blocks read from whole configuration files: items, sub menus and
// their full names, the window flags, and the five messages.
#include <gtest/gtest.h>

#include "config/Settings.h"

#include "ConfigurationTest.h"

#include <vector>

using namespace Rondure;

namespace {

// Test fixture for menu blocks: a test loads a whole configuration text and then looks into
// settings.menus, which is keyed by full menu name. items() flattens one menu into strings that
// show titles, commands and order together. Flags and the absence of a menu are checked on the map
// directly.
class MenuDefinitions : public RondureTest::ConfigurationTest {
protected:
    // "title=command" for every item of a menu, in order.
    std::vector<std::string> items(const std::string &menu) {
        // at() throws for a menu that does not exist, so a wrong name fails the test instead of
        // passing for an empty menu.
        std::vector<std::string> result;
        for (const MenuEntry &entry : settings.menus.at(menu).entries)
            result.push_back(entry.title + "=" + entry.command);
        return result;
    }
    using Items = std::vector<std::string>;
};

}  // namespace

TEST_F(MenuDefinitions, LaunchersTakeTheirCommandOrTheirName) {
    // Inside a block, lines that are no menu directive are skipped, even "bogus words", which
    // would be an error outside one. Words after end are ignored as well.
    ASSERT_EQ(load("menu\n"
                   "icon firefox\n"
                   "icon xterm xterm -e top\n"
                   "icon top \"xterm -e top\"  # quoted\n"
                   "  \n"
                   "size 64\n"
                   "bogus words\n"
                   "end ignored words\n"),
              "");
    // An icon without a command runs its own name; otherwise the words after the name are joined,
    // and quotes around them are dropped.
    EXPECT_EQ(items(""), (Items{"firefox=firefox", "xterm=xterm", "top=xterm -e top"}));
    // The "size 64" above stood inside the block, so the width keeps its default.
    EXPECT_EQ(settings.width, 256);
    EXPECT_FALSE(settings.menus.at("").includeWindows);
}

TEST_F(MenuDefinitions, SubMenusAreNamedAfterTheirParentAndKeepTheirPlace) {
    ASSERT_EQ(load("menu main\n"
                   "menu games\n"
                   "icon quake\n"
                   "menu old\n"
                   "icon doom\n"
                   "end\n"
                   "end\n"
                   "icon editor\n"
                   "end\n"
                   "menu\n"
                   "menu games\n"
                   "icon chess\n"
                   "end\n"
                   "end\n"),
              "");
    // A sub menu is an item whose command is a colon and its full name. It takes its place where
    // its block opens, so games comes before editor.
    EXPECT_EQ(items("main"), (Items{"games=:main/games", "editor=editor"}));
    EXPECT_EQ(items("main/games"), (Items{"quake=quake", "old=:main/games/old"}));
    EXPECT_EQ(items("main/games/old"), (Items{"doom=doom"}));
    // The unnamed menu has an empty name, so its sub menu is "" + "/" + "games". This keeps it
    // apart from main/games.
    EXPECT_EQ(items(""), (Items{"games=:/games"}));
    EXPECT_EQ(items("/games"), (Items{"chess=chess"}));
}

TEST_F(MenuDefinitions, StarLinesSetTheWindowFlagsAndEmptyBlocksLeaveNoMenu) {
    ASSERT_EQ(load("menu windows\n**\nend\n"
                   "menu apps\n*x more\nend\n"
                   "menu empty\n# nothing\nend\n"
                   "menu twice\nicon a\nend\n"
                   "menu twice\nicon b\nend\n"),
              "");
    EXPECT_TRUE(settings.menus.at("windows").includeWindows);
    EXPECT_TRUE(settings.menus.at("windows").oneItemPerWindow);
    // A star line alone is enough to keep a menu without items, while the block holding just a
    // comment leaves no entry in the map.
    EXPECT_TRUE(settings.menus.at("windows").entries.empty());
    EXPECT_TRUE(settings.menus.at("apps").includeWindows);
    EXPECT_FALSE(settings.menus.at("apps").oneItemPerWindow);
    EXPECT_EQ(settings.menus.count("empty"), 0u);
    // Within one load, a second block of the same name adds to the first.
    EXPECT_EQ(items("twice"), (Items{"a=a", "b=b"}));
}

TEST_F(MenuDefinitions, MessagesNameTheirLine) {
    const struct {
        const char *content, *message;
    } cases[] = {
        {"menu a b\nicon x\nend\n", "insufficient arguments to menu directive in line 1"},
        {"menu\nicon a\nicon b", "Unclosed menu directive found in line 4"},
        {"# c\nmenu\nmenu sub\nicon a\nend\n", "Unclosed menu directive found in line 6"},
        {"menu\nmenu\nend\n", "insufficient arguments to sub menu directive in line 2"},
        {"menu\n\nicon\nend\n", "insufficient arguments to icon directive in line 3"},
        // Lines of a block count like all others.
        {"menu\nmenu s\nicon a\nend\nend\nbogus\n", "unknown directive bogus in line 6"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(load(c.content), c.message) << c.content;
}

// Each open block is one call deeper: a file of a hundred thousand nested
// blocks overflowed the stack.
TEST_F(MenuDefinitions, BlocksNestOnlySoDeep) {
    // Builds exactly depth open blocks, the first unnamed and the others called m, with one icon
    // in the innermost. For depth 3 that is "menu", "menu m", "menu m", "icon a" and three ends,
    // so block number n opens on line n.
    auto nested = [](int depth) {
        std::string content = "menu\n";
        for (int i = 1; i < depth; ++i)
            content += "menu m\n";
        content += "icon a\n";
        for (int i = 0; i < depth; ++i)
            content += "end\n";
        return content;
    };
    ASSERT_EQ(load(nested(Settings::maximumMenuDepth)), "");
    std::string deepest;
    // Starts at 1 because the outermost block adds nothing to the name: a depth of 3 gives "/m/m".
    for (int i = 1; i < Settings::maximumMenuDepth; ++i)
        deepest += "/m";
    EXPECT_EQ(items(deepest), (Items{"a=a"}));
    EXPECT_EQ(load(nested(Settings::maximumMenuDepth + 1)),
              "menus nested too deeply in line " + std::to_string(Settings::maximumMenuDepth + 1));
    // The same line as for a single block too many shows that reading stops at the first one
    // beyond the limit, however many follow.
    EXPECT_EQ(load(nested(100000)),
              "menus nested too deeply in line " + std::to_string(Settings::maximumMenuDepth + 1));
    // The count starts again with every block and every load.
    ASSERT_EQ(load(nested(Settings::maximumMenuDepth) + nested(Settings::maximumMenuDepth)), "");
}

TEST_F(MenuDefinitions, ALoadReplacesTheMenus) {
    ASSERT_EQ(load("menu\nicon a\nend\nmenu other\nicon b\nend\n"), "");
    ASSERT_EQ(load("menu\nicon c\nend\n"), "");
    // Had the second load added to the first, this would be a=a and c=c, as with two blocks of one
    // name in a single file.
    EXPECT_EQ(items(""), (Items{"c=c"}));
    EXPECT_EQ(settings.menus.count("other"), 0u);
}
