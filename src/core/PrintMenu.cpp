// Printing one menu with the origin of every icon, for rondure -p.
#include "core/PrintMenu.h"

#include "base/Failure.h"
#include "config/Settings.h"
#include "icons/IconSources.h"
#include "menu/Menu.h"
#include "menu/MenuStore.h"
#include "window/Hotspot.h"
#include "wm/Monitors.h"
#include "wm/WindowManager.h"
#include "wm/WindowModel.h"
#include "wm/XConnection.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <memory>

namespace Rondure {

namespace {

// Titles come from other programs: one line per item whatever they hold.
std::string oneLine(std::string text) {
    for (char &c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return text;
}

}  // namespace

void printMenu(Settings &settings, const std::string &menuName, std::ostream &out) {
    std::unique_ptr<Display, int (*)(Display *)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display) {
        std::string name = XDisplayName(nullptr);
        throwMessage(name.empty() ? "cannot open display" : "cannot open display " + name);
    }
    // Windows may vanish while they are read.
    XErrorHandler::install();
    settings.load(display.get());
    MenuStore store(settings, std::make_shared<IconSources>(display.get()));
    store.preload();
    QueriedWindows windows(display.get());
    Menu menu(display.get(), settings, store, windows);
    // "windows monitor" shows what lies on the pointer's monitor.
    const Monitors monitors(display.get());
    const Hotspot pointer(display.get(), 0);
    menu.pointerMonitor = monitors.at(pointer.rootX, pointer.rootY);
    if (!menu.make(menuName))
        throwMessage("unknown menu \"" + menuName + "\"");
    printItems(display.get(), *menu.items, out);
}

void printItems(Display *display, const MenuItems &items, std::ostream &out) {
    for (const MenuItem *item : items) {
        // What the plate shows: an item made for windows takes its first one's title.
        std::string title = item->title;
        if (title.empty() && !item->windows.empty())
            title = WindowManager::getTitle(display, item->windows.front().window);
        out << oneLine(title) << '\t' << (item->icon ? item->icon->origin : std::string("missing")) << '\t'
            << oneLine(item->command) << '\t';
        for (size_t i = 0; i < item->windows.size(); ++i) {
            char id[32];
            snprintf(id, sizeof id, "%s0x%lx", i ? " " : "", item->windows[i].window);
            out << id;
        }
        out << '\n';
    }
    out.flush();
}

}  // namespace Rondure
