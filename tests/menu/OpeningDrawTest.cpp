// An opening resolves every icon first and draws the SVG pictures of its
// launchers and windows in one renderer run, then makes the icons.
#include <gtest/gtest.h>

#include "config/Settings.h"
#include "icons/Icon.h"
#include "icons/IconSources.h"
#include "menu/Menu.h"
#include "menu/MenuStore.h"
#include "wm/WindowModel.h"

#include "ClientWindow.h"
#include "Connection.h"
#include "IconFixture.h"
#include "TempDir.h"
#include "Wait.h"
#include "XServer.h"

#include <initializer_list>
#include <map>
#include <sys/select.h>
#include <memory>
#include <string>
#include <vector>

using namespace Rondure;
using namespace RondureTest;

namespace {

uint32_t centre(const Icon *icon) {
    const ArgbSurface &picture = icon->getUnscaled();
    const unsigned char *p =
        picture.getData() + (picture.getHeight() / 2) * picture.getBytesPerLine() + (picture.getWidth() / 2) * 4;
    return uint32_t(p[0] | p[1] << 8 | p[2] << 16);
}

const std::map<std::string, uint32_t> colours = {
    {"alpha", 0xff0000}, {"beta", 0x00c000}, {"gamma", 0x0000ff}, {"delta", 0xffff00}};

// A theme "Fixture" of one SVG picture per colour, under openbox.
class OpeningDraw : public ::testing::Test {
protected:
    OpeningDraw() : server(XServerOptions{true}) {
        writeIndexTheme(dir.file("share/icons/Fixture"), "", {{"scalable/apps", 48, "Scalable", 8, 512}});
        for (const auto &icon : colours)
            writeSvg(dir.file("share/icons/Fixture/scalable/apps/" + icon.first + ".svg"), icon.second);
    }
    // The menu of `items` with icons from the theme, and client windows of
    // class Program with these instance names.
    void start(const std::string &items, std::initializer_list<const char *> instances) {
        settings.configurationFile = dir.write("rondurerc", "icon-theme Fixture\nmenu\n" + items + "end\n");
        settings.load(connection);
        sources = std::make_shared<IconSources>(nullptr, std::vector<std::string>{dir.file("share/icons")},
                                                std::vector<std::string>{}, RONDURE_SVG_BINARY, "");
        store = std::make_unique<MenuStore>(settings, sources);
        windows = std::make_unique<QueriedWindows>(connection);
        menu = std::make_unique<Menu>(connection, settings, *store, *windows);
        for (const char *instance : instances) {
            ClientOptions options;
            options.instance = instance;
            options.className = "Program";
            clients.push_back(std::make_unique<ClientWindow>(options));
        }
    }

    XServer server;
    TempDir dir;
    Settings settings;
    Connection connection;
    std::shared_ptr<IconSources> sources;
    std::unique_ptr<MenuStore> store;
    std::unique_ptr<QueriedWindows> windows;
    std::unique_ptr<Menu> menu;
    std::vector<std::unique_ptr<ClientWindow>> clients;
};

}  // namespace

TEST_F(OpeningDraw, LaunchersAndWindowsOfOneOpeningTakeOneRun) {
    // Two windows of one program, one of another, one joining a launcher.
    start("icon alpha\nicon beta\n*\n", {"gamma", "gamma", "delta", "alpha"});

    ASSERT_TRUE(menu->make(""));
    EXPECT_EQ(sources->svg().getRuns(), 1u);
    std::map<std::string, size_t> windowsOf;
    for (const MenuItem *item : *menu->items) {
        const std::string name = item->sticky ? item->title : item->icon->origin;
        SCOPED_TRACE(name);
        ASSERT_NE(item->icon, nullptr);
        bool known = false;
        for (const auto &icon : colours)
            if (name == icon.first || name.find("/" + icon.first + ".svg") != std::string::npos) {
                EXPECT_EQ(centre(item->icon), icon.second);
                windowsOf[icon.first] = item->windows.size();
                known = true;
            }
        EXPECT_TRUE(known);
    }
    EXPECT_EQ(windowsOf, (std::map<std::string, size_t>{{"alpha", 1}, {"beta", 0}, {"gamma", 2}, {"delta", 1}}));

    // The next opening finds every picture made.
    ASSERT_TRUE(menu->make(""));
    EXPECT_EQ(sources->svg().getRuns(), 1u);
}

// Without patience an opening starts no renderer: a launcher and a window of
// one SVG file join on one stand-in showing the missing picture; once the
// background run has drawn the file, the items take its icon.
TEST_F(OpeningDraw, WithoutPatienceTheMakeDrawsNothingAndJoinsHold) {
    start("icon alpha\n*\n", {"alpha", "beta"});
    menu->waitsForPictures = false;

    ASSERT_TRUE(menu->make(""));
    EXPECT_EQ(sources->svg().getRuns(), 0u);
    ASSERT_EQ(menu->items->size(), 2u);
    for (const MenuItem *item : *menu->items) {
        EXPECT_EQ(item->icon->kind, Icon::Kind::pending);
        EXPECT_EQ(item->windows.size(), 1u);
    }
    EXPECT_FALSE(menu->picturesArrived());

    SvgRenderer &svg = sources->svg();
    const int fd = svg.backgroundDescriptor();
    ASSERT_TRUE(waitFor([&] {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        timeval none{0, 0};
        if (select(fd + 1, &set, nullptr, nullptr, &none) == 1)
            svg.serviceBackground();
        return !svg.drawingLater();
    }));
    EXPECT_EQ(svg.getRuns(), 1u);
    EXPECT_TRUE(menu->picturesArrived());
    std::vector<uint32_t> shown;
    for (const MenuItem *item : *menu->items) {
        EXPECT_EQ(item->icon->kind, Icon::Kind::file);
        shown.push_back(centre(item->icon));
    }
    EXPECT_EQ(shown, (std::vector<uint32_t>{colours.at("alpha"), colours.at("beta")}));

    // The next opening finds them made, in the same items.
    const MenuItems before = *menu->items;
    ASSERT_TRUE(menu->make(""));
    EXPECT_EQ(*menu->items, before);
    EXPECT_EQ(svg.getRuns(), 1u);
}
