// Building a menu from its configuration and the open windows, and acting
// on the selected item.
#include "menu/Menu.h"

#include "config/Settings.h"
#include "icons/DesktopEntries.h"
#include "launch/Launcher.h"
#include "menu/MenuStore.h"
#include "menu/RecentOrder.h"
#include "wm/WindowManager.h"
#include "wm/WindowModel.h"

#include <cstdio>
#include <set>
#include <unordered_map>

namespace Rondure {

namespace {

// Lookups while a menu is built must not end the daemon over a broken file.
class TolerantLookups {
public:
    explicit TolerantLookups(IconMap &map) : iconMap(map), was(map.isTolerant()) {
        iconMap.setTolerant(true);
    }
    ~TolerantLookups() { iconMap.setTolerant(was); }

private:
    IconMap &iconMap;
    bool was;
};

void addWindow(MenuItem *item, const WindowManager::WindowDetails &details) {
    WindowInfo info;
    info.window = details.window;
    info.left = details.x;
    info.top = details.y;
    info.right = details.x + details.width;
    info.bottom = details.y + details.height;
    info.desktop = int(details.desktop);
    info.mapState = details.mapState;
    item->addWindow(info);
}

}  // namespace

Menu::Menu(Display *display_, const Settings &settings_, MenuStore &store_, WindowModel &windows_)
    : display(display_), settings(&settings_), store(&store_), windows(&windows_) {}

Menu::~Menu() = default;

bool Menu::make(const std::string &menuName) {
    name = menuName;
    auto menu = store->menus.find(menuName);
    if (menu == store->menus.end()) {
        items = nullptr;
        return false;
    }
    items = &menu->second;
    windowOrder = settings->optionsOf(menuName).windowOrder.value;
    IconMap &iconMap = store->iconMap;
    TolerantLookups tolerant(iconMap);
    const bool perWindow = items->oneItemPerWindow;
    // A program installed since the last opening gets its icon now.
    const bool stale = iconMap.revalidate();
    if (stale)
        store->refreshLaunchers();

    // Titles matter only to title patterns; nothing reads the geometry of
    // the windows a menu shows.
    WindowManager::QueryFields fields;
    fields.titles = !iconMap.titleAliases.empty();
    fields.geometry = false;
    // Windows that ask to stay out of switchers stay out of window menus.
    const bool leaveOutSkipping = settings->skipTaskbar && items->includeWindows;
    fields.states = leaveOutSkipping;
    const std::vector<WindowManager::WindowDetails> &clients = windows->clients(fields);
    auto shown = [&](const WindowManager::WindowDetails &window) {
        return window.normal && !(leaveOutSkipping && window.skipTaskbar) && window.hasClassHint &&
               !settings->ignoreWindows.count(window.instance);
    };
    auto windowIcon = [&](const WindowManager::WindowDetails &window) {
        return iconMap.getWindowIcon(display, window.window, window.instance, window.windowClass, window.title);
    };
    // Every SVG picture this opening needs is drawn in one go before the
    // lookups below take them (see IconMap::startCollecting).
    if (iconMap.drawsFromSources()) {
        iconMap.startCollecting();
        for (MenuItem *item : *items)
            if (!item->icon)
                iconMap.getLauncherIcon(MenuStore::iconNameOf(*item));
        for (const WindowManager::WindowDetails &window : clients)
            if (shown(window) && !iconMap.windowResolved(window.instance, window.windowClass))
                windowIcon(window);
        iconMap.finishCollecting();
    }

    std::unordered_map<unsigned long, MenuItem *> windowToItem;
    std::unordered_map<const Icon *, MenuItem *> iconToItem;
    auto selected = items->end();
    for (auto it = items->begin(); it != items->end(); ++it) {
        MenuItem *item = *it;
        if (!item->icon) {
            item->icon = iconMap.getLauncherIcon(MenuStore::iconNameOf(*item));
            if (!item->icon)
                item->icon = iconMap.getMissingIcon(MenuStore::iconNameOf(*item));
        }
        if (perWindow) {
            windowToItem[item->getNextWindow()] = item;
            if (item == selectedItem)
                selected = it;
        }
        iconToItem[item->icon] = item;
        item->windows.clear();
    }
    if (perWindow && selected != items->end())
        items->splice(items->begin(), *items, selected);

    for (const WindowManager::WindowDetails &window : clients) {
        if (!window.normal || (leaveOutSkipping && window.skipTaskbar))
            continue;
        if (perWindow) {
            auto known = windowToItem.find(window.window);
            if (known != windowToItem.end()) {
                if (stale && !known->second->sticky)
                    known->second->icon = windowIcon(window);
                addWindow(known->second, window);
                continue;
            }
        }
        if (!shown(window))
            continue;
        Icon *icon = windowIcon(window);
        if (perWindow) {
            MenuItem *item = new MenuItem(icon);
            addWindow(item, window);
            items->push_back(item);
            continue;
        }
        auto owner = iconToItem.find(icon);
        if (owner != iconToItem.end()) {
            addWindow(owner->second, window);
        } else if (items->includeWindows) {
            MenuItem *item = new MenuItem(icon);
            addWindow(item, window);
            iconToItem[icon] = item;
            items->push_back(item);
        }
    }

    for (auto it = items->begin(); it != items->end();) {
        MenuItem *item = *it;
        if (item->sticky || !item->windows.empty()) {
            ++it;
            continue;
        }
        // A new item could take the freed address and pass for the selection.
        if (item == selectedItem)
            selectedItem = nullptr;
        delete item;
        it = items->erase(it);
    }

    // The order step: with "order recent" the windows' items follow the
    // activations, whatever order the build above left them in.
    recent.clear();
    if (windowOrder == WindowOrder::Recent) {
        recent = windows->recentFirst();
        orderByRecency(*items, recent);
    }

    if (settings->minimumNumber > 0)
        for (int n = int(items->size()); n < settings->minimumNumber; ++n)
            items->push_back(new MenuItem(iconMap.getFillerIcon()));

    // Fillers after the first, repeated missing icons and what windows gone
    // since had leave the map once no item of any menu shows them.
    std::set<const Icon *> inUse;
    for (const auto &other : store->menus)
        for (const MenuItem *item : other.second)
            inUse.insert(item->icon);
    iconMap.releaseUnused(inUse);
    return true;
}

void Menu::idle() {
    store->iconMap.idle();
}

bool Menu::changeMenu(Action action) {
    if (!selectedItem || (action != Launch && action != ShowNext && action != ShowPrevious))
        return false;
    const std::string &command = selectedItem->command;
    if (command.empty() || command[0] != ':')
        return false;
    std::string target = command.substr(1);
    // Making a menu that does not exist would leave the open window without items.
    if (store->menus.count(target))
        make(target);
    return true;
}

void Menu::execute(Action action) {
    MenuItem *item = selectedItem;
    if (!item)
        return;
    if (item->windows.empty()) {
        if (action == Launch || action == ShowNext || action == ShowPrevious)
            launch(*item);
        return;
    }
    switch (action) {
    case Launch:
        launch(*item);
        break;
    case ShowNext:
        WindowManager::activateWindow(display, item->getNextWindow());
        break;
    case ShowPrevious:
        WindowManager::activateWindow(display, item->getPreviousWindow());
        break;
    case Hide:
        WindowManager::iconifyWindow(display, item->getNextWindow());
        break;
    case Close:
        WindowManager::closeWindow(display, item->getNextWindow());
        break;
    default:
        return;
    }
    // The loop may sleep in select next; the request must not wait in the buffer.
    XFlush(display);
}

std::string Menu::getItemTitle() {
    if (!selectedItem)
        return "";
    if (!selectedItem->title.empty())
        return selectedItem->title;
    if (selectedItem->windows.empty())
        return "";
    // The window ShowNext would go to, without going there: the plate must
    // not move the cursor past the window one came from.
    const unsigned long cursor = selectedItem->currentWindow;
    selectedItem->title = WindowManager::getTitle(display, selectedItem->getNextWindow());
    selectedItem->currentWindow = cursor;
    return selectedItem->title;
}

std::string Menu::expandCommand(const std::string &command) const {
    std::string result = command;
    size_t at = result.find("$WID");
    if (at != std::string::npos) {
        char id[32];
        // The pointer finds the manager's frame; commands want the client.
        const Window client = WindowManager::clientWindow(display, windowBelowPointer);
        snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(client));
        result.replace(at, 4, id);
    }
    return result;
}

Launcher &Menu::launcherOf() {
    if (!launcher)
        launcher = std::make_unique<Launcher>(display);
    return *launcher;
}

pid_t Menu::run(const std::string &command) {
    LaunchRequest plain;
    plain.command = command;
    plain.time = userTime;
    return launcherOf().start(plain);
}

pid_t Menu::launch(const MenuItem &item) {
    LaunchRequest request;
    request.command = expandCommand(item.command);
    request.name = item.title;
    request.time = userTime;
    if (!item.desktopEntry.empty() && item.commandFromEntry) {
        if (std::optional<DesktopEntry> entry = store->iconMap.desktopEntry(item.desktopEntry)) {
            request.iconName = entry->icon;
            request.wmClass = entry->startupWMClass;
            if (entry->startupNotify.value_or(false) || !entry->startupWMClass.empty())
                request.notice = StartupNotice::UntilMapped;
            else if (entry->startupNotify.has_value())
                request.notice = StartupNotice::Off;
        }
    }
    return launcherOf().start(request);
}

}  // namespace Rondure
