// The whole lookup of an icon on fixtures made here: the order of the
// routes for windows and launchers, one icon per picture whichever route
// reached it, shared missing pictures, window icons by class, the release of
// what only windows used, SVG pictures drawn in one go, and changes on disk.
#include <gtest/gtest.h>

#include "icons/DesktopEntries.h"
#include "base/FileScan.h"
#include "icons/IconMap.h"
#include "icons/IconSources.h"

#include "ClientWindow.h"
#include "IconFixture.h"
#include "PngFixture.h"
#include "TempDir.h"
#include "XServer.h"

#include <memory>
#include <string>
#include <vector>

using namespace Rondure;
using namespace RondureTest;

namespace {

// Each fixture file has a colour of its own, so a picture tells which file it was drawn from.
enum : uint32_t {
    red = 0xff0000, green = 0x00c000, blue = 0x0000ff, cyan = 0x00ffff, magenta = 0xff00ff,
    yellow = 0xffff00, orange = 0xff8000, purple = 0x8000ff, olive = 0x808000, grey = 0x909090,
};

constexpr int lookupSize = 72;

std::vector<unsigned long> operator+(std::vector<unsigned long> a, const std::vector<unsigned long> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

uint32_t centre(const Icon *icon) {
    const ArgbSurface &picture = icon->getUnscaled();
    const unsigned char *p =
        picture.getData() + (picture.getHeight() / 2) * picture.getBytesPerLine() + (picture.getWidth() / 2) * 4;
    return uint32_t(p[0] | p[1] << 8 | p[2] << 16);
}

// A theme "Fixture" with fixed 16 and 48, a scalable and a threshold
// directory, inheriting from "Second" and hicolor; desktop entries; an icon
// directory; all under a temporary directory, never the machine's.
class Resolution : public ::testing::Test {
protected:
    Resolution() {
        writeIndexTheme(share("icons/Fixture"), "Second,hicolor",
                        {{"16/apps", 16}, {"48/apps", 48}, {"scalable/apps", 48, "Scalable", 8, 512},
                         {"threshold/apps", 64, "Threshold", 0, 0, 4}});
        writeIndexTheme(share("icons/Second"), "", {{"48/apps", 48}});
        writeIndexTheme(share("icons/hicolor"), "", {{"48x48/apps", 48}});
        makeDirectories(dir.file("icons"));
        makeDirectories(share("applications"));
        makeDirectories(dir.file("pixmaps"));
        // Windows whose own icon is looked for must exist.
        plain = client("plain", "Plain", {});
    }

    std::string share(const std::string &relative) const { return dir.file("share/" + relative); }
    std::string icon(const std::string &relative) const { return share("icons/" + relative); }

    // Made on first use, so each test writes its files first.
    IconMap &map() {
        if (!iconMap) {
            sources = std::make_shared<IconSources>(server.display(),
                                                    std::vector<std::string>{share("icons"), dir.file("pixmaps")},
                                                    std::vector<std::string>{share("applications")},
                                                    RONDURE_SVG_BINARY, dir.file("cache"));
            iconMap = std::make_unique<IconMap>(sources, lookupSize);
            iconMap->addPath(dir.file("icons") + "/");
            iconMap->iconTheme = "Fixture";
            iconMap->setTolerant(true);
        }
        return *iconMap;
    }

    // A window without an icon of its own unless `id` names another.
    Icon *window(const std::string &instance, const std::string &className, Window id = 0) {
        return map().getWindowIcon(server.display(), id ? id : plain->id(), instance, className, "title");
    }

    std::unique_ptr<ClientWindow> client(const std::string &instance, const std::string &className,
                                         const std::vector<unsigned long> &icon) {
        ClientOptions options;
        options.instance = instance;
        options.className = className;
        options.icon = icon;
        options.waitManaged = false;
        return std::make_unique<ClientWindow>(options);
    }

    TempDir dir;
    XServer server;
    std::unique_ptr<ClientWindow> plain;
    std::shared_ptr<IconSources> sources;
    std::unique_ptr<IconMap> iconMap;
};

}  // namespace

TEST_F(Resolution, WindowsTakeTheFirstRouteThatHasAPicture) {
    // Each name has a file on its route and decoys on every later one.
    writePng(dir.file("icons/alpha.png"), 8, 8, 0xff000000 | red);
    writeSvg(icon("Fixture/scalable/apps/alpha.svg"), grey);
    writeDesktopEntry(share("applications/alpha.desktop"), {{"Name", "Alpha"}, {"Icon", "alpha"}});

    writeDesktopEntry(share("applications/beta-app.desktop"),
                      {{"Name", "Beta"}, {"Icon", "beta-logo"}, {"StartupWMClass", "BetaWin"}});
    writeSvg(icon("Fixture/scalable/apps/beta-logo.svg"), blue);
    writeSvg(icon("Fixture/scalable/apps/beta.svg"), grey);

    writePngMakingDirectories(icon("Fixture/48/apps/gamma.png"), 48, 0xff000000 | cyan);
    writePngMakingDirectories(icon("Second/48/apps/delta.png"), 48, 0xff000000 | magenta);
    writeXpm(icon("hicolor/48x48/apps/epsilon.xpm"), 48, yellow);
    writeXpm(dir.file("art/theta.xpm"), 16, purple);
    writeDesktopEntry(share("applications/org.example.theta.desktop"),
                      {{"Name", "Theta"}, {"Icon", dir.file("art/theta.xpm")}});
    writePngMakingDirectories(dir.file("pixmaps/loose.png"), 32, 0xff000000 | olive);
    auto zeta = client("zeta", "Zeta", windowIconImage(32, 32, 0xff000000 | orange));

    const std::string fixture = "theme Fixture: ", entry = "desktop entry ";
    const struct {
        const char *instance, *className;
        Window id;
        std::string origin;
        uint32_t colour;
    } cases[] = {
        {"alpha", "Alpha", 0, dir.file("icons/alpha.png"), red},
        {"beta", "BetaWin", 0, entry + "beta-app.desktop: " + icon("Fixture/scalable/apps/beta-logo.svg"), blue},
        // Instance and class names are also tried in lower case.
        {"Gamma", "X", 0, fixture + icon("Fixture/48/apps/gamma.png"), cyan},
        {"d", "Delta", 0, "theme Second: " + icon("Second/48/apps/delta.png"), magenta},
        {"epsilon", "E", 0, "theme hicolor: " + icon("hicolor/48x48/apps/epsilon.xpm"), yellow},
        // The last dot-separated part of an entry's id matches the instance.
        {"theta", "T", 0, entry + "org.example.theta.desktop: " + dir.file("art/theta.xpm"), purple},
        {"loose", "L", 0, "theme Fixture: " + dir.file("pixmaps/loose.png"), olive},
        {"zeta", "Zeta", zeta->id(), "", orange},
        {"eta", "Eta", 0, "missing", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.instance);
        Icon *found = window(c.instance, c.className, c.id);
        ASSERT_NE(found, nullptr);
        if (c.id) {
            char origin[32];
            snprintf(origin, sizeof origin, "window icon 0x%lx", c.id);
            EXPECT_EQ(found->origin, origin);
            EXPECT_EQ(found->kind, Icon::Kind::window);
        } else {
            EXPECT_EQ(found->origin, c.origin);
        }
        if (c.colour) {
            EXPECT_EQ(centre(found), c.colour);
        }
    }
    // SVG files are drawn at the size looked for.
    EXPECT_EQ(window("beta", "BetaWin")->getUnscaled().getWidth(), lookupSize);
}

TEST_F(Resolution, OneIconPerPictureWhicheverRouteReachedIt) {
    writeDesktopEntry(share("applications/editor.desktop"),
                      {{"Name", "Editor"}, {"Icon", "accessories-text-editor"}, {"StartupWMClass", "Scribble"}});
    writeSvg(icon("Fixture/scalable/apps/accessories-text-editor.svg"), green);
    writePng(dir.file("icons/notes.png"), 8, 8, 0xff000000 | red);

    // By theme name, by desktop entry id and by the window's entry.
    Icon *byName = map().getLauncherIcon("accessories-text-editor");
    Icon *byEntry = map().getLauncherIcon("editor.desktop");
    Icon *byWindow = window("scribble-main", "Scribble");
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byEntry, byName);
    EXPECT_EQ(byWindow, byName);
    EXPECT_EQ(map().getLauncherIcon("absent.desktop"), nullptr);

    // A launcher found in an icon directory and an entry naming it.
    writeDesktopEntry(share("applications/notes.desktop"), {{"Name", "Notes"}, {"Icon", "notes"}});
    Icon *notes = map().getLauncherIcon("notes");
    EXPECT_EQ(window("notes", "Notes"), notes);
    EXPECT_EQ(notes->origin, dir.file("icons/notes.png"));
}

TEST_F(Resolution, MissingNamesShareOnePictureAndKeepTheirIdentity) {
    Icon *first = window("one", "One");
    Icon *second = window("two", "Two");
    ASSERT_NE(first, second);
    EXPECT_EQ(window("one", "Another"), first) << "windows of one instance name still group";
    EXPECT_EQ(first->kind, Icon::Kind::missing);
    EXPECT_EQ(first->sharedPicture(), second->sharedPicture());
    EXPECT_EQ(first->getSurface(30, 30), second->getSurface(30, 30));
    // A launcher that has no picture either: windows of its name join it.
    Icon *launcher = map().getMissingIcon("three");
    EXPECT_EQ(window("three", "Three"), launcher);
    EXPECT_EQ(launcher->sharedPicture(), first->sharedPicture());
}

TEST_F(Resolution, WindowIconsAreSharedByClassReadOnceAndReadAgainWhenTheWindowSaysSo) {
    auto first = client("a", "Viewer", windowIconImage(32, 32, 0xff000000 | red));
    // Several sizes: the smallest at least as large as the size looked for.
    auto several = client("s", "Sizes",
                          windowIconImage(16, 16, 0xff000000 | red) + windowIconImage(128, 128, 0xff000000 | blue) +
                              windowIconImage(96, 96, 0xff000000 | green));
    auto second = client("b", "Viewer", windowIconImage(32, 32, 0xff000000 | purple));
    std::vector<unsigned long> truncated = windowIconImage(32, 32, 0xff000000 | red);
    truncated.resize(100);
    auto cut = client("t", "Truncated", truncated);
    auto lying = client("l", "Lying", {2000, 2000, 0xffff0000, 0xffff0000});
    auto empty = client("e", "Empty", {0, 0});

    EXPECT_EQ(centre(window("s", "Sizes", several->id())), green);
    Icon *viewer = window("a", "Viewer", first->id());
    EXPECT_EQ(window("b", "Viewer", second->id()), viewer) << "one picture for the class";
    for (auto *bad : {cut.get(), lying.get(), empty.get()})
        EXPECT_EQ(window("x" + std::to_string(bad->id()), "Bad" + std::to_string(bad->id()), bad->id())->kind,
                  Icon::Kind::missing);

    map().forgetWindowIcon(first->id());
    Icon *again = window("b", "Viewer", second->id());
    EXPECT_NE(again, viewer);
    EXPECT_EQ(centre(again), purple);
}

TEST_F(Resolution, WhatOnlyWindowsUsedGoesWhenTheyAreGone) {
    writePng(dir.file("icons/launcher.png"), 8, 8, 0xff000000 | red);
    writeSvg(icon("Fixture/scalable/apps/gone.svg"), green);
    Icon *launcher = map().getLauncherIcon("launcher");
    window("gone", "Gone");
    window("nothing", "Nothing");
    EXPECT_EQ(map().iconCount(), 3u);
    // Looked up since the last release: kept, though no item shows them.
    map().releaseUnused({launcher});
    EXPECT_EQ(map().iconCount(), 3u);
    map().releaseUnused({launcher});
    EXPECT_EQ(map().iconCount(), 1u);
    EXPECT_EQ(map().getLauncherIcon("launcher"), launcher);
    // A window looked up again gets a new icon of the same picture.
    EXPECT_EQ(centre(window("gone", "Gone")), green);
}

TEST_F(Resolution, TheSvgFilesOfOneOpeningAreDrawnInOneGo) {
    const int count = 12;
    for (int i = 0; i < count; ++i)
        writeSvg(icon("Fixture/scalable/apps/app" + std::to_string(i) + ".svg"), 0x101010u * uint32_t(i + 1));
    writeSvg(icon("Fixture/scalable/apps/broken.svg"), red);
    writeFile(icon("Fixture/scalable/apps/broken.svg"), "<svg this is not");
    writePngMakingDirectories(icon("Fixture/48/apps/broken-app.png"), 48, 0xff000000 | olive);
    writeDesktopEntry(share("applications/broken-app.desktop"), {{"Name", "B"}, {"Icon", "broken"}});

    auto lookUp = [&] {
        for (int i = 0; i < count; ++i)
            window("app" + std::to_string(i), "App");
        return window("broken-app", "Broken");
    };
    // The same lookups resolved first, and their SVG files drawn together.
    std::vector<std::string> instances;
    for (int i = 0; i < count; ++i)
        instances.push_back("app" + std::to_string(i));
    const std::string app = "App", brokenApp = "broken-app", brokenClass = "Broken", title = "title";
    testing::internal::CaptureStderr();
    std::vector<IconLookup> lookups;
    for (const std::string &instance : instances)
        lookups.push_back(map().resolveWindow(server.display(), plain->id(), instance, app, title));
    lookups.push_back(map().resolveWindow(server.display(), plain->id(), brokenApp, brokenClass, title));
    map().draw(lookups);
    const unsigned long runs = sources->svg().getRuns();
    Icon *broken = lookUp();
    std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(runs, 1u);
    EXPECT_EQ(sources->svg().getRuns(), runs) << "the lookups found every picture drawn";
    // The broken file fails, with one warning, and the next route stands in.
    EXPECT_EQ(centre(broken), olive);
    EXPECT_EQ(broken->origin, "theme Fixture: " + icon("Fixture/48/apps/broken-app.png"));
    const std::string brokenFile = icon("Fixture/scalable/apps/broken.svg");
    size_t at = warnings.find(brokenFile);
    EXPECT_NE(at, std::string::npos) << warnings;
    EXPECT_EQ(warnings.find(brokenFile, at + 1), std::string::npos) << warnings;
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(centre(window("app" + std::to_string(i), "App")), 0x101010u * uint32_t(i + 1));
}

TEST_F(Resolution, AProgramInstalledMeanwhileIsFoundAtTheNextOpening) {
    writePng(dir.file("icons/old.png"), 8, 8, 0xff000000 | red);
    dateBack(dir.path());
    EXPECT_EQ(window("newcomer", "Newcomer")->kind, Icon::Kind::missing);
    EXPECT_EQ(map().getLauncherIcon("dropped"), nullptr);
    map().getLauncherIcon("old");
    EXPECT_FALSE(map().revalidate());

    // Nothing changed: a few stat calls.
    size_t before = FileScan::statCount();
    EXPECT_FALSE(map().revalidate());
    size_t stats = FileScan::statCount() - before;
    EXPECT_LE(stats, 16u);
    RecordProperty("stats_per_revalidation", int(stats));

    // A package puts its icon into the theme and its entry beside the others.
    writeSvg(icon("Fixture/scalable/apps/newcomer.svg"), blue);
    writeDesktopEntry(share("applications/newcomer.desktop"), {{"Name", "Newcomer"}, {"Icon", "newcomer"}});
    EXPECT_TRUE(map().revalidate());
    Icon *installed = window("newcomer", "Newcomer");
    EXPECT_EQ(centre(installed), blue);
    EXPECT_EQ(installed->origin, "desktop entry newcomer.desktop: " + icon("Fixture/scalable/apps/newcomer.svg"));

    // A file dropped into an icon directory, within the same second.
    writePng(dir.file("icons/dropped.png"), 8, 8, 0xff000000 | green);
    EXPECT_TRUE(map().revalidate());
    ASSERT_NE(map().getLauncherIcon("dropped"), nullptr);
    EXPECT_EQ(centre(map().getLauncherIcon("dropped")), green);
}
