// Memory over a long life: ten thousand windows with instance names never
// seen before come, are shown in a "*" menu and drawn, and go; what their
// icons took must go with them.
#include <gtest/gtest.h>

#include "config/Settings.h"
#include "icons/Icon.h"
#include "icons/IconSources.h"
#include "menu/Menu.h"
#include "menu/MenuStore.h"
#include "wm/WindowModel.h"

#include "ChildProcess.h"
#include "Connection.h"
#include "IconFixture.h"
#include "TempDir.h"
#include "XServer.h"

#include <X11/Xatom.h>

#include <malloc.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

using namespace Rondure;
using namespace RondureTest;

namespace {

// The windows a test says are open, without asking a window manager.
class ListedWindows : public WindowModel {
public:
    const std::vector<WindowManager::WindowDetails> &
    clients(const WindowManager::QueryFields &) override {
        return list;
    }
    std::vector<WindowManager::WindowDetails> list;
};

}  // namespace

TEST(IconMemory, TenThousandInstanceNamesComeAndGoAndMemoryStaysFlat) {
    XServer server;
    Connection windowsConnection, menuConnection;
    TempDir dir;
    writeIndexTheme(dir.file("share/icons/hicolor"), "", {{"48x48/apps", 48}});
    Settings settings;
    settings.configurationFile = dir.write("rondurerc", "menu\n*\nend\n");
    settings.read();
    auto sources = std::make_shared<IconSources>(
        menuConnection.get(), std::vector<std::string>{dir.file("share/icons")},
        std::vector<std::string>{dir.file("share/applications")}, "", "");
    MenuStore store(settings, sources);
    ListedWindows windows;
    Menu menu(menuConnection.get(), settings, store, windows);
    Display *display = windowsConnection.get();
    Atom netWmIcon = XInternAtom(display, "_NET_WM_ICON", False);
    std::vector<unsigned long> picture = windowIconImage(32, 32, 0xff336699);

    const int rounds = 200, perRound = 50;
    size_t iconsBefore = 0, heapBefore = 0;
    long residentBefore = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<Window> made;
        windows.list.clear();
        for (int i = 0; i < perRound; ++i) {
            Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
            // Half of them publish a picture of their own, the rest have none.
            if (i % 2)
                XChangeProperty(display, window, netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                                reinterpret_cast<unsigned char *>(picture.data()), int(picture.size()));
            made.push_back(window);
            WindowManager::WindowDetails details;
            details.window = window;
            details.hasClassHint = true;
            details.instance = "app-" + std::to_string(round) + "-" + std::to_string(i);
            details.windowClass = "Class-" + std::to_string(round) + "-" + std::to_string(i);
            windows.list.push_back(details);
        }
        XSync(display, False);
        for (int opening = 0; opening < 2; ++opening) {
            ASSERT_TRUE(menu.make(""));
            ASSERT_EQ(menu.items->size(), size_t(perRound));
            // Drawn as an opening draws them: a few scaled sizes each.
            for (MenuItem *item : *menu.items)
                for (int size : {24, 48, 72})
                    item->icon->getSurface(size, size);
        }
        for (Window window : made)
            XDestroyWindow(display, window);
        XSync(display, False);
        windows.list.clear();
        ASSERT_TRUE(menu.make(""));
        ASSERT_TRUE(menu.items->empty());
        // After the first rounds every cache has the size it keeps.
        if (round == 19) {
            iconsBefore = store.iconMap.iconCount();
            heapBefore = mallinfo2().uordblks;
            residentBefore = residentKiB(getpid());
        }
    }
    const long heapGrowth = long(mallinfo2().uordblks) - long(heapBefore);
    const long residentGrowth = residentKiB(getpid()) - residentBefore;
    EXPECT_EQ(store.iconMap.iconCount(), iconsBefore);
    // Nine thousand names kept at the least would be a megabyte and more.
    EXPECT_LT(heapGrowth, 128 * 1024);
    EXPECT_LT(residentGrowth, 1024);
    RecordProperty("heap_growth_bytes", int(heapGrowth));
    RecordProperty("resident_growth_kib", int(residentGrowth));
    RecordProperty("resident_kib", int(residentKiB(getpid())));
}
