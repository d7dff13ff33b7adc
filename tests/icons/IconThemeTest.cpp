// Icon theme lookup on themes made here: sizes, inheritance, base directories
// and their merging, hostile names and indexes, and revalidation after
// installs, with the stat calls it costs.
#include <gtest/gtest.h>

#include "base/FileScan.h"
#include "icons/IconTheme.h"

#include "ScopedEnvironment.h"
#include "TempDir.h"

#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Rondure;
using RondureTest::ScopedEnvironment;
using RondureTest::TempDir;

namespace {

namespace fs = std::filesystem;

// A tree of themes under a temporary directory, with HOME inside it so the
// first two base directories count as the user's own.
class Themes : public ::testing::Test {
protected:
    Themes() {
        environment.set("HOME", dir.file("home"));
        bases = {dir.file("home/.icons"), dir.file("home/.local/share/icons"),
                 dir.file("system/icons"), dir.file("pixmaps")};
        fs::create_directories(dir.file("system/icons"));
        fs::create_directories(dir.file("pixmaps"));
    }

    // Writes a file (an icon's content does not matter here), making its
    // directories; returns its path.
    std::string put(const std::string &relative, const std::string &content = "icon") {
        std::string path = dir.file(relative);
        fs::create_directories(fs::path(path).parent_path());
        RondureTest::writeFile(path, content);
        return path;
    }

    // Dates everything an hour back, like an installation that happened long
    // ago, so stamps are not too recent to be trusted.
    void settle() {
        struct timespec times[2];
        clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= 3600;
        times[1] = times[0];
        utimensat(AT_FDCWD, dir.path().c_str(), times, AT_SYMLINK_NOFOLLOW);
        for (const auto &entry : fs::recursive_directory_iterator(dir.path()))
            utimensat(AT_FDCWD, entry.path().c_str(), times, AT_SYMLINK_NOFOLLOW);
    }

    // Replaces a theme's icon-theme.cache the way package tools do: a new
    // file renamed over the old one.
    void replaceCache(const std::string &root) {
        std::string temporary = put(root + "/.icon-theme.cache", "cache");
        ASSERT_EQ(rename(temporary.c_str(), dir.file(root + "/icon-theme.cache").c_str()), 0);
    }

    // The file found, relative to the temporary directory, with its theme:
    // "theme: path", or "" for nothing.
    std::string found(IconTheme &theme, const std::string &name, int size) {
        auto icon = theme.find(name, size);
        if (!icon)
            return "";
        std::string file = icon->file;
        if (file.compare(0, dir.path().size() + 1, dir.path() + "/") == 0)
            file = file.substr(dir.path().size() + 1);
        return icon->theme + ": " + file;
    }

    TempDir dir;
    ScopedEnvironment environment;
    std::vector<std::string> bases;
};

const char *mainIndex = R"([Icon Theme]
Name=Main
Comment=first theme
Inherits = Second,hicolor,Bare,../Evil,Third,Absent
Directories=16x16/apps,48x48/apps,32x32/apps,scalable/apps,../../escape,48x48/apps
ScaledDirectories=24x24@2/apps

[16x16/apps]
Size=16
Type=Fixed

[48x48/apps]
Size=48
Type=Fixed

[32x32/apps]
Size=32
Type=Threshold
Threshold=4

[scalable/apps]
Size=64
MinSize=56
MaxSize=256
Type=Scalable

[../../escape]
Size=48

[24x24@2/apps]
Size=24
Scale=2
Type=Fixed
)";

std::string simpleIndex(const std::string &inherits, const std::string &directory = "48x48/apps",
                        int size = 48) {
    return "[Icon Theme]\nName=x\nInherits=" + inherits + "\nDirectories=" + directory + "\n\n[" +
           directory + "]\nSize=" + std::to_string(size) + "\nType=Fixed\n";
}

// The themes of most tests: Main inherits Second (which inherits Deep and,
// in a cycle, Main), hicolor, a theme without index, a name that would
// leave the base directory, Third and one that is not installed.
class ThemeTree : public Themes {
protected:
    ThemeTree() {
        put("system/icons/Main/index.theme", mainIndex);
        for (const char *file : {"16x16/apps/app.png", "48x48/apps/app.png", "32x32/apps/app.xpm",
                                 "scalable/apps/app.svg", "16x16/apps/small.png",
                                 "16x16/apps/shared.png", "24x24@2/apps/hidpi.png",
                                 "48x48/apps/formats.svg", "48x48/apps/formats.xpm",
                                 "48x48/apps/formats2.svg", "48x48/apps/formats2.png",
                                 "48x48/apps/app.png.png"})
            put(std::string("system/icons/Main/") + file);
        put("system/icons/Second/index.theme", simpleIndex("Deep,Main"));
        put("system/icons/Second/48x48/apps/shared.png");
        put("system/icons/Second/48x48/apps/second.png");
        put("system/icons/Deep/index.theme", simpleIndex(""));
        put("system/icons/Deep/48x48/apps/order.png");
        put("system/icons/Third/index.theme", simpleIndex(""));
        put("system/icons/Third/48x48/apps/order.png");
        put("system/icons/Third/48x48/apps/both.png");
        put("system/icons/hicolor/index.theme", simpleIndex(""));
        put("system/icons/hicolor/48x48/apps/both.png");
        put("system/icons/hicolor/48x48/apps/hicolor-only.png");
        put("system/icons/Bare/48x48/apps/bare.png");
        put("system/Evil/index.theme", simpleIndex(""));
        put("system/Evil/48x48/apps/evil.png");
        put("system/escape/escaped.png");
        put("pixmaps/pixmap.xpm");
        put("pixmaps/loose.xpm");
        put("home/.icons/loose.png");
    }
};

}  // namespace

TEST_F(ThemeTree, SizesChooseTheDirectory) {
    IconTheme theme("Main", bases);
    const struct {
        int size;
        const char *expected;
    } cases[] = {
        {16, "16x16/apps/app.png"},
        {48, "48x48/apps/app.png"},
        {30, "32x32/apps/app.xpm"},     // within the threshold
        {36, "32x32/apps/app.xpm"},
        {37, "32x32/apps/app.xpm"},     // 5 from the threshold's size, 11 from 48
        {100, "scalable/apps/app.svg"},
        {300, "scalable/apps/app.svg"}, // 44 past its maximum, far nearer than 48
        {22, "16x16/apps/app.png"},     // 6 from 16, 10 from 32
        {40, "48x48/apps/app.png"},     // 8 from 48 and from 32: the larger picture
        {24, "32x32/apps/app.xpm"},     // 8 from 16 and from 32: the larger picture
        {1, "16x16/apps/app.png"},
        {0, "16x16/apps/app.png"},      // sizes below 1 count as 1
        {-5, "16x16/apps/app.png"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(found(theme, "app", c.size), std::string("Main: system/icons/Main/") + c.expected)
            << "size " << c.size;
    // The only picture there is, however small; a scaled directory is near.
    EXPECT_EQ(found(theme, "small", 64), "Main: system/icons/Main/16x16/apps/small.png");
    EXPECT_EQ(found(theme, "hidpi", 48), "Main: system/icons/Main/24x24@2/apps/hidpi.png");
    // In one directory PNG comes before SVG before XPM.
    EXPECT_EQ(found(theme, "formats", 48), "Main: system/icons/Main/48x48/apps/formats.svg");
    EXPECT_EQ(found(theme, "formats2", 48), "Main: system/icons/Main/48x48/apps/formats2.png");
}

TEST_F(ThemeTree, InheritanceDepthFirstEachOnceHicolorLast) {
    IconTheme theme("Main", bases);
    // A theme with the name at any size comes before its parents.
    EXPECT_EQ(found(theme, "shared", 48), "Main: system/icons/Main/16x16/apps/shared.png");
    EXPECT_EQ(found(theme, "second", 48), "Second: system/icons/Second/48x48/apps/second.png");
    // Second's parent Deep comes before Main's later parent Third.
    EXPECT_EQ(found(theme, "order", 48), "Deep: system/icons/Deep/48x48/apps/order.png");
    // hicolor, although Main names it early, comes after Third.
    EXPECT_EQ(found(theme, "both", 48), "Third: system/icons/Third/48x48/apps/both.png");
    EXPECT_EQ(found(theme, "hicolor-only", 48),
              "hicolor: system/icons/hicolor/48x48/apps/hicolor-only.png");
    // The cycle back to Main is walked once; a directory without index.theme
    // is no theme; the absent theme is passed over.
    EXPECT_EQ(theme.themeChain(),
              (std::vector<std::string>{"Main", "Second", "Deep", "Third", "hicolor"}));
    EXPECT_EQ(found(theme, "bare", 48), "");
    EXPECT_EQ(found(theme, "nothing", 48), "");
}

TEST_F(ThemeTree, FallbackAndNamesWithExtensions) {
    IconTheme theme("Main", bases);
    // Loose files in the base directories, earlier ones first, last of all.
    EXPECT_EQ(found(theme, "pixmap", 48), ": pixmaps/pixmap.xpm");
    EXPECT_EQ(found(theme, "loose", 48), ": home/.icons/loose.png");
    // Names written with an extension, as desktop entries often have them.
    EXPECT_EQ(found(theme, "pixmap.xpm", 48), ": pixmaps/pixmap.xpm");
    EXPECT_EQ(found(theme, "app.svg", 16), "Main: system/icons/Main/16x16/apps/app.png");
    // A name that really has the extension in it is found as it is first.
    EXPECT_EQ(found(theme, "app.png", 48), "Main: system/icons/Main/48x48/apps/app.png.png");
}

TEST_F(ThemeTree, OutsideNamesNeverBecomePaths) {
    IconTheme theme("Main", bases);
    for (const std::string &name :
         {std::string(""), std::string("."), std::string(".."), std::string("a/b"),
          std::string("../Main/16x16/apps/app"), std::string("/etc/passwd"),
          std::string("app\0x", 5), std::string(300, 'a'), std::string("escaped"),
          std::string("evil")})
        EXPECT_EQ(found(theme, name, 48), "") << name;
    // Theme names from outside are held to the same rule.
    for (const char *name : {"../icons/Main", ".", "..", "", "Bare", "Absent"}) {
        IconTheme other(name, bases);
        EXPECT_EQ(found(other, "app", 48), "") << name;
        EXPECT_EQ(found(other, "hicolor-only", 48),
                  "hicolor: system/icons/hicolor/48x48/apps/hicolor-only.png");
        EXPECT_EQ(other.themeChain(), std::vector<std::string>{"hicolor"}) << name;
    }
}

TEST_F(ThemeTree, EarlierBaseDirectoriesMergeIntoTheFirstIndex) {
    // The user's copy of Main has no index: it adds to the system's
    // directories, and within one directory its file comes first.
    put("home/.local/share/icons/Main/48x48/apps/app.png");
    put("home/.local/share/icons/Main/48x48/apps/mine.png");
    put("home/.local/share/icons/Main/99x99/apps/unlisted.png");
    {
        IconTheme theme("Main", bases);
        EXPECT_EQ(found(theme, "app", 48), "Main: home/.local/share/icons/Main/48x48/apps/app.png");
        EXPECT_EQ(found(theme, "app", 16), "Main: system/icons/Main/16x16/apps/app.png");
        EXPECT_EQ(found(theme, "mine", 16), "Main: home/.local/share/icons/Main/48x48/apps/mine.png");
        EXPECT_EQ(found(theme, "unlisted", 99), "");
    }
    // An index in an earlier base directory is the index: its directories
    // are searched in every base directory, the system's other ones no more,
    // and its parents replace the system's.
    put("home/.icons/Main/index.theme", simpleIndex("hicolor"));
    IconTheme theme("Main", bases);
    EXPECT_EQ(found(theme, "app", 16), "Main: home/.local/share/icons/Main/48x48/apps/app.png");
    EXPECT_EQ(found(theme, "formats", 16), "Main: system/icons/Main/48x48/apps/formats.svg");
    EXPECT_EQ(found(theme, "small", 16), "");
    EXPECT_EQ(found(theme, "order", 48), "");
    EXPECT_EQ(theme.themeChain(), (std::vector<std::string>{"Main", "hicolor"}));
}

TEST_F(Themes, BrokenIndexesAreBoundedAndSkipped) {
    // Directories without a usable size, bad numbers that take defaults,
    // a group header that never closes, and lines of garbage.
    put("system/icons/Odd/index.theme", "garbage\n\x01\xff\n[Icon Theme]\nDirectories=a,b,c,d,,e\n"
                                        "Inherits=,,hicolor\n[a]\nSize=-4\n[b]\nType=Fixed\n"
                                        "[c]\nSize=99999999999\n[d]\nSize=48\nScale=0\n"
                                        "Threshold=x\nType=Nonsense\n[e\nSize=48\n");
    for (const char *d : {"a", "b", "c", "d", "e"})
        put(std::string("system/icons/Odd/") + d + "/" + d + ".png");
    // An index too big to be one.
    put("system/icons/Huge/index.theme",
        simpleIndex("") + std::string(2 << 20, '#'));
    put("system/icons/Huge/48x48/apps/huge.png");
    IconTheme odd("Odd", bases);
    EXPECT_EQ(found(odd, "a", 48), "");
    EXPECT_EQ(found(odd, "b", 48), "");
    EXPECT_EQ(found(odd, "c", 48), "");
    EXPECT_EQ(found(odd, "d", 50), "Odd: system/icons/Odd/d/d.png");  // threshold 2 by default
    EXPECT_EQ(found(odd, "e", 48), "");
    IconTheme huge("Huge", bases);
    EXPECT_EQ(found(huge, "huge", 48), "");
}

// How a theme the configuration names is installed: as written, in another
// case, or not at all.
TEST_F(Themes, InstalledSpellings) {
    put("system/icons/Papirus/index.theme", simpleIndex(""));
    put("system/icons/Huge/index.theme", std::string((1 << 20) + 1, '#'));
    fs::create_directories(dir.file("system/icons/NoIndex"));
    fs::create_directories(dir.file("home/.icons"));
    // A theme linked into the user's directory lists as a file there.
    fs::create_directory_symlink(dir.file("system/icons/Papirus"), dir.file("home/.icons/Linked"));
    const struct {
        const char *name, *spelling;
    } cases[] = {
        {"Papirus", "Papirus"}, {"papirus", "Papirus"}, {"PAPIRUS", "Papirus"}, {"linked", "Linked"},
        {"NoIndex", ""},        {"noindex", ""},        {"Huge", ""},          {"Nothing", ""},
        {"../icons/Papirus", ""}, {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(installedThemeSpelling(c.name, bases), c.spelling) << c.name;
}

TEST(IconBaseDirectories, FromTheEnvironment) {
    const struct {
        const char *dataHome, *dataDirs;
        std::vector<std::string> expected;
    } cases[] = {
        {nullptr, nullptr,
         {"/h/.icons", "/h/.local/share/icons", "/usr/local/share/icons", "/usr/share/icons",
          "/usr/share/pixmaps"}},
        {"/d", "/a:/b/:relative::/a",
         {"/h/.icons", "/d/icons", "/a/icons", "/b/icons", "/usr/share/pixmaps"}},
        {"relative", "",
         {"/h/.icons", "/h/.local/share/icons", "/usr/local/share/icons", "/usr/share/icons",
          "/usr/share/pixmaps"}},
    };
    for (const auto &c : cases) {
        ScopedEnvironment environment;
        environment.set("HOME", "/h");
        if (c.dataHome)
            environment.set("XDG_DATA_HOME", c.dataHome);
        else
            environment.unset("XDG_DATA_HOME");
        if (c.dataDirs)
            environment.set("XDG_DATA_DIRS", c.dataDirs);
        else
            environment.unset("XDG_DATA_DIRS");
        EXPECT_EQ(iconBaseDirectories(), c.expected) << (c.dataDirs ? c.dataDirs : "unset");
    }
}

namespace {

// An installation to change while a lookup object lives: hicolor with two
// directories, a user copy of it, and Main inheriting a theme installed later.
class Installs : public Themes {
protected:
    Installs() {
        put("system/icons/hicolor/index.theme",
            "[Icon Theme]\nDirectories=48x48/apps,64x64/apps,scalable/apps\n"
            "[48x48/apps]\nSize=48\nType=Fixed\n[64x64/apps]\nSize=64\nType=Fixed\n"
            "[scalable/apps]\nSize=48\nMinSize=8\nMaxSize=512\nType=Scalable\n");
        put("system/icons/hicolor/48x48/apps/old.png");
        put("system/icons/hicolor/icon-theme.cache", "cache");
        put("system/icons/Main/index.theme", simpleIndex("Later"));
        put("system/icons/Main/48x48/apps/main.png");
        settle();
    }

    size_t revalidationStats(IconTheme &theme, bool &changed) {
        size_t before = FileScan::statCount();
        changed = theme.revalidate();
        return FileScan::statCount() - before;
    }
};

}  // namespace

TEST_F(Installs, NothingChangedCostsAFewStats) {
    IconTheme theme("Main", bases);
    EXPECT_EQ(found(theme, "none", 48), "");  // reads every theme and base directory
    bool changed = true;
    // A stat per base directory, and two (directory and index) per theme
    // directory: Main and hicolor here; Later is nowhere.
    EXPECT_EQ(revalidationStats(theme, changed), bases.size() + 2 * 2);
    EXPECT_FALSE(changed);
    // A theme in the user's own base directory also has its existing icon
    // directories and the ones above them watched.
    put("home/.local/share/icons/hicolor/48x48/apps/mine.png");
    settle();
    IconTheme user("Main", bases);
    EXPECT_EQ(found(user, "mine", 48), "hicolor: home/.local/share/icons/hicolor/48x48/apps/mine.png");
    EXPECT_EQ(revalidationStats(user, changed), bases.size() + 2 * 3 + 2);
    EXPECT_FALSE(changed);
}

TEST_F(Installs, AProgramInstalledIntoASystemThemeIsFoundOnceTheCacheIsReplaced) {
    IconTheme theme("Main", bases);
    EXPECT_EQ(found(theme, "new", 48), "");
    put("system/icons/hicolor/48x48/apps/new.png");
    // The icon alone changes only its own directory, which is not watched.
    EXPECT_FALSE(theme.revalidate());
    EXPECT_EQ(found(theme, "new", 48), "");
    replaceCache("system/icons/hicolor");
    EXPECT_TRUE(theme.revalidate());
    EXPECT_EQ(found(theme, "new", 48), "hicolor: system/icons/hicolor/48x48/apps/new.png");
    EXPECT_FALSE(theme.revalidate());
    // A deep revalidation finds an icon that came without a new cache.
    settle();
    theme.revalidate();  // takes in the new dates
    put("system/icons/hicolor/48x48/apps/deep.png");
    EXPECT_FALSE(theme.revalidate());
    EXPECT_TRUE(theme.revalidate(true));
    EXPECT_EQ(found(theme, "deep", 48), "hicolor: system/icons/hicolor/48x48/apps/deep.png");
    // Removal is noticed the same way.
    ASSERT_EQ(remove(dir.file("system/icons/hicolor/48x48/apps/new.png").c_str()), 0);
    replaceCache("system/icons/hicolor");
    EXPECT_TRUE(theme.revalidate());
    EXPECT_EQ(found(theme, "new", 48), "");
    EXPECT_EQ(found(theme, "old", 48), "hicolor: system/icons/hicolor/48x48/apps/old.png");
}

TEST_F(Installs, IconsCopiedIntoTheUsersDirectoriesAreFound) {
    put("home/.local/share/icons/hicolor/48x48/apps/mine.png");
    put("home/.local/share/icons/hicolor/scalable/keep.txt");
    settle();
    IconTheme theme("Main", bases);
    EXPECT_EQ(found(theme, "copied", 48), "");
    // Into an existing directory, then into a new one under an existing
    // parent, then into a new tree.
    put("home/.local/share/icons/hicolor/48x48/apps/copied.png");
    EXPECT_TRUE(theme.revalidate());
    EXPECT_EQ(found(theme, "copied", 48), "hicolor: home/.local/share/icons/hicolor/48x48/apps/copied.png");
    settle();
    theme.revalidate();
    put("home/.local/share/icons/hicolor/scalable/apps/vector.svg");
    EXPECT_TRUE(theme.revalidate());
    EXPECT_EQ(found(theme, "vector", 48), "hicolor: home/.local/share/icons/hicolor/scalable/apps/vector.svg");
    put("home/.local/share/icons/hicolor/64x64/apps/big.png");
    EXPECT_TRUE(theme.revalidate());
    EXPECT_EQ(found(theme, "big", 64), "hicolor: home/.local/share/icons/hicolor/64x64/apps/big.png");
    // A user theme directory where there was none at all.
    put("home/.icons/hicolor/48x48/apps/dot-icons.png");
    EXPECT_TRUE(theme.revalidate());
    EXPECT_EQ(found(theme, "dot-icons", 48), "hicolor: home/.icons/hicolor/48x48/apps/dot-icons.png");
}

TEST_F(Installs, NewThemesEditedIndexesAndPixmaps) {
    IconTheme theme("Main", bases);
    EXPECT_EQ(found(theme, "later", 48), "");
    EXPECT_EQ(theme.themeChain(), (std::vector<std::string>{"Main", "hicolor"}));
    // The inherited theme gets installed.
    put("system/icons/Later/index.theme", simpleIndex(""));
    put("system/icons/Later/48x48/apps/later.png");
    EXPECT_TRUE(theme.revalidate());
    EXPECT_EQ(found(theme, "later", 48), "Later: system/icons/Later/48x48/apps/later.png");
    EXPECT_EQ(theme.themeChain(), (std::vector<std::string>{"Main", "Later", "hicolor"}));
    // Main's index rewritten in place with another directory.
    settle();
    put("system/icons/Main/32x32/apps/thirty-two.png");
    EXPECT_EQ(found(theme, "thirty-two", 32), "");
    put("system/icons/Main/index.theme", simpleIndex("Later", "32x32/apps", 32));
    EXPECT_TRUE(theme.revalidate());
    EXPECT_EQ(found(theme, "thirty-two", 32), "Main: system/icons/Main/32x32/apps/thirty-two.png");
    EXPECT_EQ(found(theme, "main", 48), "");
    // A loose picture dropped into the pixmaps directory.
    put("pixmaps/dropped.xpm");
    EXPECT_TRUE(theme.revalidate());
    EXPECT_EQ(found(theme, "dropped", 48), ": pixmaps/dropped.xpm");
    // An index rewritten with the same content changes nothing.
    settle();
    put("system/icons/Main/index.theme", simpleIndex("Later", "32x32/apps", 32));
    EXPECT_FALSE(theme.revalidate());
}

TEST_F(Themes, AChangeInTheClockTickOfAReadIsNotLost) {
    // File times move in coarse ticks: an icon added right after its
    // directory was read may leave the directory's time as it was.
    put("system/icons/hicolor/index.theme", simpleIndex(""));
    put("home/.icons/hicolor/48x48/apps/first.png");
    IconTheme theme("hicolor", bases);
    for (int i = 0; i < 20; ++i) {
        std::string name = "quick" + std::to_string(i);
        EXPECT_EQ(found(theme, "first", 48), "hicolor: home/.icons/hicolor/48x48/apps/first.png");
        put("home/.icons/hicolor/48x48/apps/" + name + ".png");
        EXPECT_TRUE(theme.revalidate()) << name;
        EXPECT_EQ(found(theme, name, 48), "hicolor: home/.icons/hicolor/48x48/apps/" + name + ".png");
    }
}

namespace {

// Caches are built by the tool that package installations run.
bool haveCacheTool() {
    return system("command -v gtk-update-icon-cache > /dev/null 2>&1") == 0;
}

void buildCache(const std::string &root) {
    ASSERT_EQ(system(("gtk-update-icon-cache --force --quiet '" + root + "' 2> /dev/null").c_str()), 0)
        << root;
}

uint32_t big32(const std::string &bytes, size_t offset) {
    return uint32_t(uint8_t(bytes[offset])) << 24 | uint32_t(uint8_t(bytes[offset + 1])) << 16 |
           uint32_t(uint8_t(bytes[offset + 2])) << 8 | uint8_t(bytes[offset + 3]);
}

void poke32(std::string &bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + size_t(i)] = char(uint8_t(value >> (8 * (3 - i))));
}

// Lookups whose answers must not depend on where they come from.
const std::vector<std::pair<std::string, int>> probes = {
    {"app", 16},     {"app", 30},        {"app", 40},     {"app", 100},    {"small", 64},
    {"hidpi", 48},   {"formats", 48},    {"formats2", 48}, {"shared", 48},  {"second", 48},
    {"order", 48},   {"both", 48},       {"hicolor-only", 48}, {"pixmap", 48}, {"nothing", 48},
    {"app.png", 48}, {"app.svg", 16},
};

class CachedTree : public ThemeTree {
protected:
    std::vector<std::string> answers(IconTheme &theme) {
        std::vector<std::string> result;
        for (const auto &probe : probes)
            result.push_back(found(theme, probe.first, probe.second));
        return result;
    }
    const char *const themes[5] = {"Main", "Second", "Deep", "Third", "hicolor"};
};

}  // namespace

TEST_F(CachedTree, CachesAnswerAsListingsDoWithoutListing) {
    if (!haveCacheTool())
        GTEST_SKIP() << "gtk-update-icon-cache is not installed (scripts/install-deps)";
    std::vector<std::string> listed;
    {
        IconTheme theme("Main", bases);
        listed = answers(theme);
    }
    EXPECT_EQ(listed[0], "Main: system/icons/Main/16x16/apps/app.png");
    for (const char *theme : themes)
        buildCache(dir.file(std::string("system/icons/") + theme));
    size_t before = FileScan::listCount();
    IconTheme cached("Main", bases);
    EXPECT_EQ(answers(cached), listed);
    // Only the base directories were listed, for the loose files.
    EXPECT_EQ(FileScan::listCount() - before, bases.size());
}

TEST_F(CachedTree, BrokenCachesFallBackToListings) {
    if (!haveCacheTool())
        GTEST_SKIP() << "gtk-update-icon-cache is not installed (scripts/install-deps)";
    std::vector<std::string> listed;
    {
        IconTheme theme("Main", bases);
        listed = answers(theme);
    }
    std::string root = dir.file("system/icons/Main");
    buildCache(root);
    const std::string good = RondureTest::readFile(root + "/icon-theme.cache");
    ASSERT_GT(good.size(), 64u);
    std::vector<std::pair<std::string, std::string>> variants;
    for (size_t size = 0; size < good.size(); size += 1 + size / 8)
        variants.emplace_back("cut at " + std::to_string(size), good.substr(0, size));
    uint32_t hashOffset = big32(good, 4), buckets = big32(good, hashOffset);
    auto everyBucket = [&](const char *what, const std::function<void(std::string &, uint32_t)> &edit) {
        std::string bytes = good;
        for (uint32_t i = 0; i < buckets; ++i) {
            uint32_t entry = big32(good, hashOffset + 4 + 4 * i);
            if (entry != 0xffffffffu)
                edit(bytes, entry);
        }
        variants.emplace_back(what, bytes);
    };
    everyBucket("chains that loop", [](std::string &b, uint32_t entry) { poke32(b, entry, entry); });
    everyBucket("chains off the end", [&](std::string &b, uint32_t entry) { poke32(b, entry, uint32_t(good.size())); });
    everyBucket("names off the end", [&](std::string &b, uint32_t entry) { poke32(b, entry + 4, 0xfffffff0u); });
    everyBucket("image counts past the end", [&](std::string &b, uint32_t entry) {
        poke32(b, big32(good, entry + 8), 0x7fffffffu);
    });
    const struct {
        const char *what;
        size_t offset;
        uint32_t value;
    } pokes[] = {
        {"another version", 0, 0x00020000u},
        {"hash table past the end", 4, 0xfffffff0u},
        {"directory list past the end", 8, 0xfffffff0u},
        {"no buckets", hashOffset, 0},
        {"more buckets than bytes", hashOffset, 0x40000000u},
        {"more directories than bytes", big32(good, 8), 0x0fffffffu},
    };
    for (const auto &poke : pokes) {
        std::string bytes = good;
        poke32(bytes, poke.offset, poke.value);
        variants.emplace_back(poke.what, bytes);
    }
    // Also a cache of nothing but an unterminated directory name.
    variants.emplace_back("unterminated string", good.substr(0, big32(good, big32(good, 8) + 4) + 3));
    for (const auto &variant : variants) {
        // Written in place: newer than the directory, so it is believed.
        RondureTest::writeFile(root + "/icon-theme.cache", variant.second);
        IconTheme theme("Main", bases);
        EXPECT_EQ(answers(theme), listed) << variant.first;
    }
}

TEST_F(Installs, CachedThemesFollowTheirCaches) {
    if (!haveCacheTool())
        GTEST_SKIP() << "gtk-update-icon-cache is not installed (scripts/install-deps)";
    std::string root = dir.file("system/icons/hicolor");
    buildCache(root);
    settle();
    IconTheme theme("Main", bases);
    EXPECT_EQ(found(theme, "old", 48), "hicolor: system/icons/hicolor/48x48/apps/old.png");
    bool changed = true;
    EXPECT_EQ(revalidationStats(theme, changed), bases.size() + 2 * 2);
    EXPECT_FALSE(changed);
    // An installation with its new cache: read from the cache, no listing.
    put("system/icons/hicolor/48x48/apps/new.png");
    buildCache(root);
    size_t listings = FileScan::listCount();
    EXPECT_TRUE(theme.revalidate());
    EXPECT_EQ(found(theme, "new", 48), "hicolor: system/icons/hicolor/48x48/apps/new.png");
    EXPECT_EQ(FileScan::listCount(), listings);
    // A new directory without a new cache: the cache is stale, so the theme
    // directory is listed; a new cache is taken again.
    put("system/icons/hicolor/64x64/apps/big.png");
    EXPECT_TRUE(theme.revalidate());
    EXPECT_EQ(found(theme, "big", 64), "hicolor: system/icons/hicolor/64x64/apps/big.png");
    EXPECT_EQ(found(theme, "new", 48), "hicolor: system/icons/hicolor/48x48/apps/new.png");
    EXPECT_GT(FileScan::listCount(), listings);
    settle();
    theme.revalidate();
    buildCache(root);
    EXPECT_TRUE(theme.revalidate());
    listings = FileScan::listCount();
    EXPECT_EQ(found(theme, "big", 64), "hicolor: system/icons/hicolor/64x64/apps/big.png");
    EXPECT_EQ(FileScan::listCount(), listings);
    // An icon dropped in without the cache or the theme directory changing:
    // only a deep revalidation sees that the cache is outdated.
    settle();
    theme.revalidate();
    put("system/icons/hicolor/48x48/apps/dropped.png");
    EXPECT_FALSE(theme.revalidate());
    EXPECT_EQ(found(theme, "dropped", 48), "");
    EXPECT_TRUE(theme.revalidate(true));
    EXPECT_EQ(found(theme, "dropped", 48), "hicolor: system/icons/hicolor/48x48/apps/dropped.png");
    // The outdated cache is not taken again when the directory changes
    // for another reason.
    put("system/icons/hicolor/64x64/apps/other.png");
    replaceCache("system/icons/hicolor/unrelated");
    EXPECT_TRUE(theme.revalidate());
    EXPECT_EQ(found(theme, "dropped", 48), "hicolor: system/icons/hicolor/48x48/apps/dropped.png");
}
