// The icon directives of the configuration file, read from whole files
// without an X server, and the preloading of the menus made from them.
#include <gtest/gtest.h>

#include "config/Settings.h"
#include "imaging/ArgbSurfaceSizeMap.h"
#include "menu/MenuStore.h"

#include "ThrownMessage.h"
#include "PngFixture.h"
#include "TempDir.h"

#include <cstdlib>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <utility>
#include <vector>

using namespace Rondure;
using RondureTest::TempDir;
using RondureTest::thrownMessage;

namespace {

// Records which images preloading scales and up to which size.
class RecordingStore : public MenuStore {
public:
    explicit RecordingStore(const Settings &read) : MenuStore(read) {}
    // Preloading is expected to start at 2 by 2, grow by 2 both ways and have a square upper
    // bound, so toWidth alone is enough to record. The call is then passed on, so the scaling
    // still takes place.
    void preloadIconSizes(ArgbSurfaceSizeMap &image, int fromWidth, int fromHeight, int toWidth,
                          int toHeight, int stepWidth, int stepHeight) override {
        EXPECT_EQ(fromWidth, 2);
        EXPECT_EQ(fromHeight, 2);
        EXPECT_EQ(toWidth, toHeight);
        EXPECT_EQ(stepWidth, 2);
        EXPECT_EQ(stepHeight, 2);
        preloaded.push_back({&image, toWidth});
        MenuStore::preloadIconSizes(image, fromWidth, fromHeight, toWidth, toHeight, stepWidth,
                                    stepHeight);
    }
    // In call order, the image and its upper bound. The address serves as identity: tests find the
    // name by comparing it with the images in iconMap.
    std::vector<std::pair<ArgbSurfaceSizeMap *, int>> preloaded;
};

// Logs the requested sizes in order, repeats included, before passing the request on, so a test
// can compare the whole walk and not just its result.
class SizeRecorder : public ArgbSurfaceSizeMap {
public:
    explicit SizeRecorder(const ArgbSurface &surface) : ArgbSurfaceSizeMap(surface) {}
    ArgbSurface *getSurface(int width, int height) override {
        sizes.push_back({width, height});
        return ArgbSurfaceSizeMap::getSurface(width, height);
    }
    std::vector<std::pair<int, int>> sizes;
};

// One settings object serves all the loads of a test, which is how the tests tell what a reread
// resets from what it keeps. HOME points into the temporary directory, so "~" in a test file leads
// there.
class IconDirectives : public ::testing::Test {
protected:
    IconDirectives() {
        // homeDirectory() keeps the first answer for the life of the process.
        setenv("HOME", dir.path().c_str(), 1);
        icons = dir.file("icons");
        mkdir(icons.c_str(), 0755);
    }
    // Reads the file and preloads the menus made from it.
    std::string load(const std::string &content) {
        settings.configurationFile = dir.write("rondurerc", content);
        // The store built from the previous contents goes before settings are read again. If
        // read() throws, store stays null, so a test must see an empty message from load() before
        // it touches the store.
        store.reset();
        // Covers both reading and preloading, so the message may come from either. An empty string
        // means that neither threw.
        return thrownMessage([&] {
            settings.read();
            store = std::make_unique<RecordingStore>(settings);
            store->preload();
        });
    }
    // The names under which the map recorded each preloaded image.
    std::multiset<std::string> preloadedNames() {
        // A multiset, because two directories may each supply an image of the same name and both
        // must count.
        std::multiset<std::string> names;
        for (auto &entry : store->preloaded)
            for (auto &icon : store->iconMap.icons)
                if (icon.second == entry.first)
                    names.insert(icon.first);
        return names;
    }
    void png(const std::string &name) { RondureTest::writePng(icons + "/" + name, 4, 4, 0xff000000); }

    // Declared first because the constructor body needs its path. Members are destroyed in reverse
    // order, so store goes before the settings it was made from, and the directory goes last.
    TempDir dir;
    std::string icons;
    Settings settings;
    std::unique_ptr<RecordingStore> store;
};

}  // namespace

TEST_F(IconDirectives, PathsAreExpandedAndEndInASlash) {
    // The tilde is replaced as plain text: "~x" becomes the home path with "x" joined on, not a
    // directory x inside it. A second path directive appends to the first, and "/already/" gets no
    // second slash.
    ASSERT_EQ(load("path ~/icons /usr/share/pixmaps\npath ~x /already/\n"), "");
    EXPECT_EQ(settings.iconRules.getPaths(),
              (std::vector<std::string>{dir.path() + "/icons/", "/usr/share/pixmaps/",
                                        dir.path() + "x/", "/already/"}));
}

TEST_F(IconDirectives, AliasForms) {
    // Without a type word an alias counts as a name alias. The last line therefore replaces the
    // first, and firefox ends as browser, not web.
    ASSERT_EQ(load("alias firefox web\nalias name xterm-256color xterm\n"
                   "alias class Firefox web\nalias title \"*Mozilla Firefox\" web\n"
                   "alias firefox browser\n"),
              "");
    const IconRules &map = settings.iconRules;
    EXPECT_EQ(map.nameAliases, (std::map<std::string, std::string>{{"firefox", "browser"},
                                                                    {"xterm-256color", "xterm"}}));
    // The class keeps its capital F; keys are stored as written.
    EXPECT_EQ(map.classAliases, (std::map<std::string, std::string>{{"Firefox", "web"}}));
    EXPECT_EQ(map.titleAliases,
              (std::map<std::string, std::string>{{"*Mozilla Firefox", "web"}}));
}

TEST_F(IconDirectives, TheIconThemeIsTheLastNamedAndGoesWithAReread) {
    ASSERT_EQ(load("icon-theme Adwaita\nicon-theme Papirus-Dark\n"), "");
    EXPECT_EQ(settings.iconRules.iconTheme, "Papirus-Dark");
    // The second file names no theme, so an empty result shows that Papirus-Dark did not survive
    // from the load before.
    ASSERT_EQ(load("size 200\n"), "");
    EXPECT_EQ(settings.iconRules.iconTheme, "");
}

TEST_F(IconDirectives, Messages) {
    // Exists but holds no PNG data, whereas none.png is never written. The two cases must give
    // different messages.
    dir.write("broken.png", "not a picture");
    // The leading newlines show that blank lines count towards the line number. Type and mode
    // words are case-sensitive, hence "Name" and "All" fail. Too many arguments give the same text
    // as too few, as in "minimum-number 8 9".
    const struct {
        std::string content, message;
    } cases[] = {
        {"path", "insufficient arguments to path directive in line 1"},
        {"\nignore-window", "insufficient arguments to ignore-window directive in line 2"},
        {"alias a", "insufficient arguments to alias directive in line 1"},
        {"alias name a b c", "insufficient arguments to alias directive in line 1"},
        {"alias window a b", "Unknown alias type in line 1"},
        {"alias Name a b", "Unknown alias type in line 1"},
        {"preload", "insufficient arguments to preload directive in line 1"},
        {"preload All", "unknown argument to preload directive in line 1"},
        {"active-indicator", "insufficient arguments to active-indicator directive in line 1"},
        {"missing-icon", "insufficient arguments to missing-icon directive in line 1"},
        {"filler-icon", "insufficient arguments to filler-icon directive in line 1"},
        {"minimum-number", "insufficient arguments to minimum directive in line 1"},
        {"minimum-number 8 9", "insufficient arguments to minimum directive in line 1"},
        {"minimum-number 8 ", "insufficient arguments to minimum directive in line 1"},
        {"icon-theme", "insufficient arguments to icon-theme directive in line 1"},
        {"icon-theme Papirus Dark", "insufficient arguments to icon-theme directive in line 1"},
        {"\nicon-theme ../../etc", "invalid icon theme name in line 2"},
        {"icon-theme ..", "invalid icon theme name in line 1"},
        {"icon-theme \"\"", "invalid icon theme name in line 1"},
        // Image failures keep the decoder's words and gain the line.
        {"active-indicator ~/broken.png", "cannot open read from PNG stream in line 1"},
        {"active-indicator ~/none.png",
         "cannot open PNG file \"" + dir.path() + "/none.png\" in line 1"},
        {"\nmissing-icon ~/broken.png", "cannot open read from PNG stream in line 2"},
        {"filler-icon ~/broken.png", "cannot open read from PNG stream in line 1"},
        // Stand-by files that do not exist are no error.
        {"missing-icon ~/none.png\nfiller-icon /none.png\n", ""},
        {"path /no/such/dir\nmenu\nicon a\nend\npreload menus\n", ""},
        {"path /no/such/dir\npreload all\n", "cannot open image directory !"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(load(c.content), c.message) << c.content;
}

TEST_F(IconDirectives, StandByFilesIndicatorAndMinimumNumber) {
    // The indicator image is loaded while the file is read, so it has to exist by then. The
    // missing and filler files are left unwritten, since only their names are checked.
    RondureTest::writePng(dir.file("mark.png"), 6, 6, 0xff00ff00);
    ASSERT_EQ(load("missing-icon ~/missing.png\nfiller-icon ~/filler.png\n"
                   "active-indicator ~/mark.png left middle\nminimum-number 8\n"
                   "ignore-window panel\n"),
              "");
    EXPECT_EQ(settings.iconRules.getMissingIconFile(), dir.path() + "/missing.png");
    EXPECT_EQ(settings.iconRules.getFillerIconFile(), dir.path() + "/filler.png");
    ASSERT_NE(settings.activeIndicator.image, nullptr);
    EXPECT_EQ(settings.activeIndicator.xAlignment, ActiveIndicator::Left);
    EXPECT_EQ(settings.activeIndicator.yAlignment, ActiveIndicator::Bottom);
    EXPECT_EQ(settings.minimumNumber, 8);
    EXPECT_EQ(settings.ignoreWindows.count("panel"), 1u);

    // A new load resets all but the file names and the ignored windows.
    ASSERT_EQ(load("path /x\n"), "");
    // Follows a load that set a path, so the empty list below shows that paths are not carried
    // from one file to the next.
    ASSERT_EQ(load("size 64\n"), "");
    EXPECT_TRUE(settings.iconRules.getPaths().empty());
    EXPECT_EQ(settings.activeIndicator.image, nullptr);
    EXPECT_EQ(settings.activeIndicator.xAlignment, ActiveIndicator::Right);
    EXPECT_EQ(settings.minimumNumber, 0);
    EXPECT_EQ(settings.iconRules.getMissingIconFile(), dir.path() + "/missing.png");
    EXPECT_EQ(settings.ignoreWindows.count("panel"), 1u);
}

TEST_F(IconDirectives, PreloadAllTakesEveryIconFileOfEveryDirectory) {
    png("alpha.png");
    png("Beta.png");  // the lookup lower-cases "Beta" and finds no beta.png
    png("gamma.png");
    png(".hidden.png");
    png("delta.big.png");  // name "delta", and there is no delta.png
    dir.write("icons/notes.txt", "");
    std::string second = dir.file("second");
    mkdir(second.c_str(), 0755);
    // The same name as in the first directory, yet a separate image: alpha is expected twice.
    RondureTest::writePng(second + "/alpha.png", 4, 4, 0);
    RondureTest::writePng(second + "/omega.png", 4, 4, 0);
    // The bound follows the height of 300, not the size of 256. In the next test size 100 gives
    // 28; the same proportion of 300 is 84, while 256 would give about 71.
    ASSERT_EQ(load("size 256\nheight 300\npath " + icons + " " + second + "\npreload all\n"), "");
    EXPECT_EQ(preloadedNames(), (std::multiset<std::string>{"alpha", "gamma", "alpha", "omega"}));
    for (auto &entry : store->preloaded)
        EXPECT_EQ(entry.second, 84);
}

TEST_F(IconDirectives, PreloadModesAndSizes) {
    png("a.png");
    png("b.png");
    png("sub.png");
    // Menu b is written first but its icon is expected last, after those of the unnamed menu. The
    // submenu has no icon line of its own and is looked up by its name, sub; "icon none" adds no
    // image.
    const std::string menus = "menu b\nicon b\nend\nmenu\nicon a\nicon none\nmenu sub\nend\nend\n";
    // The size line comes after preload and still counts, because preloading starts once the whole
    // file is read. Of two preload lines the last wins, and without one nothing is preloaded. With
    // size 7 the bound is 0: the images are still passed to preloadIconSizes, but 2 by 2 already
    // exceeds it.
    const struct {
        std::string lines;
        std::vector<std::string> names;
        int size;
    } cases[] = {
        {"preload menus\n", {"a", "sub", "b"}, 70},
        {"preload launchers\nsize 100\n", {"a", "sub", "b"}, 28},
        {"preload sticky\nsize 7\n", {"a", "sub", "b"}, 0},
        {"preload sticky\npreload none\n", {}, 0},
        {"", {}, 0},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(load("path " + icons + "\n" + c.lines + menus), "") << c.lines;
        // A vector, unlike preloadedNames(), because the order of preloading is checked here too.
        std::vector<std::string> names;
        for (auto &entry : store->preloaded) {
            for (auto &icon : store->iconMap.icons)
                if (icon.second == entry.first)
                    names.push_back(icon.first);
            EXPECT_EQ(entry.second, c.size) << c.lines;
        }
        EXPECT_EQ(names, c.names) << c.lines;
    }
}

TEST(PreloadIconSizes, StepsUpWhileBothFit) {
    ArgbSurface pixel(1, 1);
    // The upper bound is inclusive and both sides must fit. From 2 by 2 towards 7 by 5, the walk
    // takes 4 by 4 and stops at 6 by 6, as 6 exceeds 5 although it is within 7. From 4 by 2
    // towards 3 by 9, the width is too large at once, so no size is requested.
    const struct {
        int from[2], to[2], step[2];
        std::vector<std::pair<int, int>> sizes;
    } cases[] = {
        {{2, 2}, {6, 6}, {2, 2}, {{2, 2}, {4, 4}, {6, 6}}},
        {{2, 2}, {7, 5}, {2, 2}, {{2, 2}, {4, 4}}},
        {{2, 4}, {10, 8}, {4, 2}, {{2, 4}, {6, 6}, {10, 8}}},
        {{2, 2}, {0, 0}, {2, 2}, {}},
        {{4, 2}, {3, 9}, {1, 1}, {}},
        // Steps that never grow would walk for ever.
        {{2, 2}, {6, 6}, {0, 0}, {{2, 2}}},
    };
    for (const auto &c : cases) {
        Settings settings;
        MenuStore store(settings);
        SizeRecorder image(pixel);
        // Called directly and not through preload(), so that unequal sides and steps can be tried,
        // which RecordingStore would report as failures.
        store.preloadIconSizes(image, c.from[0], c.from[1], c.to[0], c.to[1], c.step[0],
                                  c.step[1]);
        EXPECT_EQ(image.sizes, c.sizes) << c.from[0] << "x" << c.from[1];
    }
}
