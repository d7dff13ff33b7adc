// Icon lookups: directories, aliases, title patterns, stand-by images, the
// identity that joins windows to launchers, and broken or hostile names.
#include <gtest/gtest.h>

#include "icons/IconMap.h"
#include "imaging/ArgbSurface.h"

#include "PngFixture.h"
#include "TempDir.h"

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Rondure;
using RondureTest::TempDir;
using RondureTest::firstPixel;
using RondureTest::writePng;

namespace {

// ARGB words with the alpha in the top byte, so these three are fully opaque and differ from the
// transparent 0 that the filler test expects.
const uint32_t red = 0xffff0000, green = 0xff00ff00, blue = 0xff0000ff;

// gtest builds a new fixture for each test, so every test starts with an empty temporary directory
// and a map without directories, aliases or icons. The map also starts intolerant: a broken image
// throws until a test calls setTolerant(true).
class IconMapFixture : public ::testing::Test {
protected:
    // A sub directory of the temporary directory, ending in "/".
    std::string directory(const std::string &name) {
        // The "/" at the end matters twice: tests append a bare file name to the result, and they
        // hand the same string to addPath().
        std::string path = dir.file(name);
        mkdir(path.c_str(), 0755);
        return path + "/";
    }
    // One pixel is enough to tell the files apart, because the tests give each candidate file a
    // colour of its own.
    static uint32_t colour(Icon *icon) { return firstPixel(icon->getUnscaled().getData()); }
    static int width(Icon *icon) { return icon->getUnscaled().getWidth(); }

    TempDir dir;
    IconMap map;
};

// Returns the message of a thrown string literal, or "" when the call returns normally. Only const
// char * is caught; an exception of another type passes through and fails the test.
std::string thrown(const std::function<void()> &call) {
    try {
        call();
    } catch (const char *message) {
        return message;
    }
    return "";
}

}  // namespace

// The table fixes the matcher's quirks as well as its plain cases. "a*?" matches "a" although "a?"
// does not, so a "?" straight after a star needs no character of its own. A pattern must also
// cover the whole subject: "abc" does not match "abcd".
TEST(WildcardMatch, Patterns) {
    const struct {
        const char *subject, *pattern;
        bool caseSensitive, matches;
    } cases[] = {
        {"Start page - mozilla firefox", "*Mozilla Firefox", false, true},
        {"Mozilla Firefox (Private)", "*Mozilla Firefox", false, false},
        {"notes.txt - editor", "*.txt*", false, true},
        {"a", "a*?", false, true},
        {"", "", false, true},
        {"", "*", false, true},
        {"x", "", false, false},
        {"ab", "a?", false, true},
        {"a", "a?", false, false},
        {"abc", "a?c", false, true},
        {"ABC", "abc", false, true},
        {"ABC", "abc", true, false},
        {"abc", "abc", true, true},
        {"abcd", "abc", false, false},
        // Only A-Z fold: the bytes of other letters compare exactly.
        {"\xc3\x84rger", "\xc3\xa4rger", false, false},
        // No backtracking: "*a" jumps to the last "a", where "?" finds no
        // character, although the first "a" would have matched.
        {"aba", "*a?*", false, false},
        {"a-b-c-b", "*b-c*", false, true},
        {"xbzbq", "*b?q", false, false},
        {"aXbXc", "a*X*c", false, true},
        {"abab", "*ab", false, true},
        {"ab", "*abc", false, false},
        {"term", "*?*?", false, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wildcardMatch(c.subject, c.pattern, c.caseSensitive), c.matches)
            << "subject '" << c.subject << "' pattern '" << c.pattern << "'";
}

// The files are lower case and the request is "Term", so the search must fall back to the
// lower-case name, while the cache entry keeps the spelling asked for.
TEST_F(IconMapFixture, NameLookupTakesTheFirstDirectoryAndCachesByTheNameAskedFor) {
    std::string a = directory("a"), b = directory("b");
    writePng(a + "term.png", 4, 4, red);
    writePng(b + "term.png", 4, 4, green);
    writePng(b + "only-b.png", 4, 4, blue);
    map.addPath(a);
    map.addPath(b);

    Icon *term = map.getIconByName("Term");
    ASSERT_NE(term, nullptr);
    EXPECT_EQ(colour(term), red);
    EXPECT_EQ(map.icons.count("Term"), 1u);
    // With the red file gone, a new search would reach the green one in b. Getting the same
    // pointer back shows that the answer came from the cache.
    unlink((a + "term.png").c_str());
    EXPECT_EQ(map.getIconByName("Term"), term);

    ASSERT_NE(map.getIconByName("only-b"), nullptr);
    EXPECT_EQ(colour(map.getIconByName("only-b")), blue);
    EXPECT_EQ(map.getIconByName("nowhere"), nullptr);
    // A failed lookup leaves no entry behind, so the name is searched for again next time.
    EXPECT_EQ(map.icons.count("nowhere"), 0u);
}

// With a -> b and b -> c, asking for "a" must give b.png (green). Following the second alias too
// would give c.png (blue).
TEST_F(IconMapFixture, NameAliasesAreOneLevelDeep) {
    std::string d = directory("icons");
    writePng(d + "xterm.png", 4, 4, red);
    writePng(d + "b.png", 4, 4, green);
    writePng(d + "c.png", 4, 4, blue);
    map.addPath(d);
    map.addNameAlias("xterm-256color", "xterm");
    map.addNameAlias("a", "b");
    map.addNameAlias("b", "c");

    Icon *aliased = map.getIconByName("xterm-256color");
    ASSERT_NE(aliased, nullptr);
    // The icon is cached under the alias's target, not under the alias, so both names share one
    // Icon.
    EXPECT_EQ(map.icons.count("xterm"), 1u);
    EXPECT_EQ(map.icons.count("xterm-256color"), 0u);
    EXPECT_EQ(map.getIconByName("xterm"), aliased);

    Icon *a = map.getIconByName("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(colour(a), green);
}

TEST_F(IconMapFixture, ClassAliasesAreCaseSensitiveAndHaveNoFileLookup) {
    std::string d = directory("icons");
    writePng(d + "web.png", 4, 4, red);
    writePng(d + "firefox.png", 4, 4, green);
    map.addPath(d);
    map.addClassAlias("Firefox", "web");

    Icon *web = map.getIconByClass("Firefox");
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(colour(web), red);
    // firefox.png is in the directory, so this would succeed if a class name without an alias fell
    // back to a file search.
    EXPECT_EQ(map.getIconByClass("firefox"), nullptr);
}

TEST_F(IconMapFixture, FirstMatchingTitlePatternDecidesEvenWithoutItsIcon) {
    std::string d = directory("icons");
    writePng(d + "editor.png", 4, 4, red);
    map.addPath(d);
    map.addTitleAlias("*editor", "editor");
    // Sorts before "*editor" byte-wise and names no icon file.
    map.addTitleAlias("*.txt*", "no-such-icon");

    // This title matches both patterns. '.' sorts before 'e', so "*.txt*" is tried first, and its
    // missing icon ends the lookup although "*editor" would have found a file.
    EXPECT_EQ(map.getIconByTitle("notes.txt - editor"), nullptr);
    ASSERT_NE(map.getIconByTitle("scratch - Editor"), nullptr);
    EXPECT_EQ(colour(map.getIconByTitle("scratch - Editor")), red);
    EXPECT_EQ(map.getIconByTitle("terminal"), nullptr);
}

TEST_F(IconMapFixture, MissingIconIsTheBuiltInImageRecordedUnderTheName) {
    // The map is still intolerant here, yet nothing throws: an absent file leads to the built-in
    // 128x128 image, whereas a file that exists but cannot be decoded is an error.
    map.setMissingIconFile(dir.file("does-not-exist.png"));
    Icon *missing = map.getMissingIcon("someapp");
    EXPECT_EQ(width(missing), 128);
    EXPECT_EQ(missing->getUnscaled().getHeight(), 128);
    EXPECT_EQ(map.getIconByName("someapp"), missing);

    writePng(dir.file("missing.png"), 8, 8, red);
    IconMap configured;
    configured.setMissingIconFile(dir.file("missing.png"));
    EXPECT_EQ(colour(configured.getMissingIcon("x")), red);
}

// The missing icon is recorded under "alias", but a lookup of "alias" is redirected to "target"
// and never sees that entry. Each call to getMissingIcon() therefore makes another Icon and
// replaces the recorded one.
TEST_F(IconMapFixture, AliasWithoutTargetFileGivesANewMissingIconEachTime) {
    map.addNameAlias("alias", "target");
    EXPECT_EQ(map.getIconByName("alias"), nullptr);
    Icon *first = map.getMissingIcon("alias");
    EXPECT_EQ(map.getIconByName("alias"), nullptr);
    Icon *second = map.getMissingIcon("alias");
    EXPECT_NE(first, second);
    // The first one may still be shown by an item: it stays until released.
    EXPECT_EQ(width(first), 128);
    EXPECT_EQ(map.iconCount(), 2u);
    // The argument lists the icons still in use. The replaced icon survives while it is listed and
    // goes once it is not; the current one stays in both cases.
    map.releaseReplacedIcons({first});
    EXPECT_EQ(map.iconCount(), 2u);
    map.releaseReplacedIcons({});
    EXPECT_EQ(map.iconCount(), 1u);
    EXPECT_EQ(map.icons.at("alias"), second);
}

TEST_F(IconMapFixture, FillerIsATransparentPixelAndNewOnEveryCall) {
    Icon *first = map.getFillerIcon();
    EXPECT_EQ(width(first), 1);
    EXPECT_EQ(first->getUnscaled().getHeight(), 1);
    EXPECT_EQ(colour(first), 0u);
    Icon *second = map.getFillerIcon();
    EXPECT_NE(first, second);
    // The filler is stored under the empty name, which is why the lookup of "" needs a rule of its
    // own.
    EXPECT_EQ(map.icons.at(""), second);
    // An empty window name is no name: it must not find the filler.
    EXPECT_EQ(map.getIconByName(""), nullptr);

    writePng(dir.file("filler.png"), 2, 2, 0x80102030);
    IconMap configured;
    configured.setFillerIconFile(dir.file("filler.png"));
    EXPECT_EQ(colour(configured.getFillerIcon()), 0x80102030u);
}

TEST_F(IconMapFixture, ClearForgetsDirectoriesAliasesAndIconsButKeepsFileNames) {
    std::string first = directory("first"), second = directory("second");
    writePng(first + "app.png", 4, 4, red);
    writePng(second + "app.png", 4, 4, green);
    map.addPath(first);
    map.addNameAlias("x", "app");
    map.setMissingIconFile("/m.png");
    map.setFillerIconFile("/f.png");
    EXPECT_EQ(colour(map.getIconByName("app")), red);
    // Two calls leave one current and one replaced filler, so the count of 0 after clear() covers
    // both kinds.
    map.getFillerIcon();
    map.getFillerIcon();

    map.clear();
    EXPECT_TRUE(map.paths.empty());
    EXPECT_TRUE(map.nameAliases.empty());
    EXPECT_EQ(map.iconCount(), 0u);
    EXPECT_EQ(map.missingSurface, nullptr);
    EXPECT_EQ(map.getMissingIconFile(), "/m.png");
    EXPECT_EQ(map.getFillerIconFile(), "/f.png");
    map.addPath(second);
    // Green shows that neither the old directory nor the cached red icon survived. If the alias
    // had, "x" would now find this same file.
    EXPECT_EQ(colour(map.getIconByName("app")), green);
    EXPECT_EQ(map.getIconByName("x"), nullptr);
}

TEST_F(IconMapFixture, NamesThatWouldLeaveTheDirectoryOrBeCutHaveNoFile) {
    std::string icons = directory("icons");
    // This file is real and reachable as icons/../outside.png, so a null result for "../outside"
    // comes from refusing the name, not from a failed open.
    writePng(dir.file("outside.png"), 4, 4, red);
    // "." and ".." would name icons/..png and icons/...png.
    writePng(icons + "..png", 4, 4, red);
    writePng(icons + "...png", 4, 4, red);
    map.addPath(icons);
    for (const char *name : {"../outside", "..", ".", "sub/../../outside"})
        EXPECT_EQ(map.getIconByName(name), nullptr) << name;
    // A configured name may hold a zero byte, where a path would end.
    writePng(icons + "cut", 4, 4, red);
    // The length is given because a plain literal would end at the zero byte. As a C path the name
    // would be cut to "icons/cut", which is a valid PNG and would be loaded by mistake.
    EXPECT_EQ(map.getIconByName(std::string("cut\0.png", 8)), nullptr);
    EXPECT_EQ(map.getIconByName(std::string("\0", 1)), nullptr);
    // The name still works as a key: the missing icon is recorded under it.
    Icon *missing = map.getMissingIcon("../outside");
    EXPECT_EQ(map.getIconByName("../outside"), missing);
}

TEST_F(IconMapFixture, BrokenFileThrowsUnlessTolerantThenWarnsOnceAndCountsAsAbsent) {
    std::string a = directory("a"), b = directory("b");
    dir.write("a/app.png", "this is no PNG");
    writePng(b + "app.png", 4, 4, green);
    map.addPath(a);
    map.addPath(b);

    EXPECT_EQ(thrown([&] { map.getIconByName("app"); }), "cannot open read from PNG stream");
    // The exception leaves no cache entry, so the tolerant lookup below really searches the
    // directories.
    EXPECT_EQ(map.icons.count("app"), 0u);

    map.setTolerant(true);
    testing::internal::CaptureStderr();
    Icon *app = map.getIconByName("App");
    map.addNameAlias("other", "app");
    map.icons.clear();  // force a second search through the directories
    Icon *again = map.getIconByName("other");
    // The capture ends before the first ASSERT, since an early return from the test would leave
    // stderr redirected.
    std::string warnings = testing::internal::GetCapturedStderr();
    ASSERT_NE(app, nullptr);
    // The pointer is read after icons.clear(), so the test relies on that table not owning the
    // Icon objects.
    EXPECT_EQ(colour(app), green);
    ASSERT_NE(again, nullptr);
    size_t first = warnings.find(a + "app.png");
    EXPECT_NE(first, std::string::npos) << warnings;
    // Searching from one past the first hit finds a second warning, if there is one. Without a
    // first hit, npos + 1 wraps to 0 and this check passes, leaving the failure to the line above.
    EXPECT_EQ(warnings.find(a + "app.png", first + 1), std::string::npos) << warnings;
}

// Unlike the absent file of the earlier test, these files exist but hold no PNG. Intolerant, both
// getters throw; tolerant, each warns with the file's path and returns its built-in image.
TEST_F(IconMapFixture, BrokenStandByFilesFallBackWhenTolerant) {
    map.setMissingIconFile(dir.write("missing.png", "broken"));
    map.setFillerIconFile(dir.write("filler.png", "broken"));
    EXPECT_EQ(thrown([&] { map.getMissingIcon("x"); }), "cannot open read from PNG stream");
    EXPECT_EQ(thrown([&] { map.getFillerIcon(); }), "cannot open read from PNG stream");

    map.setTolerant(true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(width(map.getMissingIcon("x")), 128);
    Icon *filler = map.getFillerIcon();
    std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(width(filler), 1);
    EXPECT_EQ(colour(filler), 0u);
    EXPECT_NE(warnings.find(dir.file("missing.png")), std::string::npos) << warnings;
    EXPECT_NE(warnings.find(dir.file("filler.png")), std::string::npos) << warnings;
}
