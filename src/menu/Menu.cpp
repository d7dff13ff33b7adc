// Building a menu from its configuration and the open windows, and acting
// on the selected item.
#include "menu/Menu.h"

#include "config/Settings.h"
#include "icons/DesktopEntries.h"
#include "icons/Icon.h"
#include "launch/Launcher.h"
#include "menu/MenuStore.h"
#include "menu/RecentOrder.h"
#include "wm/WindowManager.h"
#include "wm/WindowModel.h"

#include <cstdio>
#include <set>
#include <unordered_map>
#include <unordered_set>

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

// The lookups of one build wait for the SVG renderer, or not.
class Patience {
public:
    Patience(IconMap &map, bool on) : iconMap(map), was(map.isPatient()) { iconMap.setPatient(on); }
    ~Patience() { iconMap.setPatient(was); }

private:
    IconMap &iconMap;
    bool was;
};

bool waiting(const Icon *icon) {
    return icon && icon->kind == Icon::Kind::pending;
}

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

WindowManager::QueryFields Menu::windowFields(const Settings &settings, const IconMap &iconMap) {
    const ConditionNeeds needs = settings.conditionNeeds();
    WindowManager::QueryFields fields;
    // Titles matter only to title patterns and to typing that narrows the
    // ring; the windows' places only to the client under the pointer, to
    // the monitor a window is on, and to the outline.
    fields.titles = !iconMap.titleAliases.empty() || needs.titles || settings.bindsFilter();
    fields.geometry = needs.pointerClient || settings.scopesByMonitor() || settings.outline;
    // Windows that ask to stay out of switchers stay out of window menus.
    bool windowMenus = false;
    for (const auto &menu : settings.menus)
        windowMenus = windowMenus || menu.second.includeWindows;
    fields.states = settings.skipTaskbar && windowMenus;
    return fields;
}

Menu::~Menu() = default;

bool Menu::make(const std::string &name) {
    auto menu = store->menus.find(name);
    if (menu == store->menus.end()) {
        items = nullptr;
        return false;
    }
    items = &menu->second;
    menuName = name;
    build(*items, name, true);
    return true;
}

bool Menu::preview(const std::string &name, MenuItems &copies) {
    auto menu = store->menus.find(name);
    if (menu == store->menus.end())
        return false;
    const MenuItems &original = menu->second;
    copies.clear();
    copies.includeWindows = original.includeWindows;
    copies.oneItemPerWindow = original.oneItemPerWindow;
    copies.groupOf = original.groupOf;
    copies.groupKey = original.groupKey;
    MenuItem *const selected = selectedItem;
    for (const MenuItem *item : original) {
        copies.push_back(new MenuItem(*item));
        if (item == selected)
            selectedItem = copies.back();
    }
    const WindowOrder order = windowOrder;
    std::vector<Window> saved = recent;
    // What is printed waits for every picture.
    const bool waits = waitsForPictures;
    waitsForPictures = true;
    // The icons of windows new since the last opening stay in the map for now.
    build(copies, name, false);
    waitsForPictures = waits;
    selectedItem = selected;
    windowOrder = order;
    recent.swap(saved);
    return true;
}

const MenuOptions &Menu::options() const {
    return settings->optionsOf(items && !items->groupOf.empty() ? items->groupOf : menuName);
}

bool Menu::toggleScope() {
    if (!items)
        return false;
    const std::string &owner = items->groupOf.empty() ? menuName : items->groupOf;
    if (settings->optionsOf(owner).windowScope.value == WindowScope::All)
        return false;
    scopeWidened = !scopeWidened;
    const std::string name = menuName;
    make(name);
    return true;
}

void Menu::build(MenuItems &list, const std::string &name, bool releaseIcons) {
    // A group's ring goes by the menu it was folded out of.
    const MenuOptions &options = settings->optionsOf(list.groupOf.empty() ? name : list.groupOf);
    windowOrder = options.windowOrder.value;
    IconMap &iconMap = store->icons();
    TolerantLookups tolerant(iconMap);
    Patience patience(iconMap, waitsForPictures);
    const bool perWindow = list.oneItemPerWindow;
    // A program installed since the last opening gets its icon now.
    const bool changed = iconMap.revalidate();
    if (changed)
        store->refreshLaunchers();
    // Built last at another scale: its icons are of another size.
    const bool rescaled = list.iconsFrom && list.iconsFrom != &iconMap;
    if (rescaled && !changed)
        for (MenuItem *item : list)
            if (item->sticky)
                item->icon = nullptr;
    if (!changed && !rescaled)
        takeDrawnPictures(list, iconMap);
    list.iconsFrom = &iconMap;
    const bool stale = changed || rescaled;

    const WindowManager::QueryFields fields = windowFields(*settings, iconMap);
    const bool leaveOutSkipping = settings->skipTaskbar && list.includeWindows;
    const std::vector<WindowManager::WindowDetails> &clients = windows->clients(fields);
    const WindowScope scope = scopeWidened ? WindowScope::All : options.windowScope.value;
    const long desktop = scope == WindowScope::Desktop ? windows->currentDesktop() : -1;
    // Sticky windows are on every desktop; without a current desktop, or a
    // monitor, all are in scope.
    auto inScope = [&](const WindowManager::WindowDetails &window) {
        if (scope == WindowScope::Desktop)
            return desktop < 0 || window.desktop == 0xFFFFFFFFul ||
                   window.desktop == (unsigned long)desktop;
        if (scope == WindowScope::Monitor && !pointerMonitor.empty()) {
            const TopLevel top = windows->topLevelOf(window.window);
            return top.window == None ||
                   pointerMonitor.contains(top.x + top.width / 2, top.y + top.height / 2);
        }
        return true;
    };
    auto applicationOf = [](const WindowManager::WindowDetails &window) -> const std::string & {
        return window.windowClass.empty() ? window.instance : window.windowClass;
    };
    auto listed = [&](const WindowManager::WindowDetails &window) {
        return window.normal && !(leaveOutSkipping && window.skipTaskbar) && inScope(window) &&
               (list.groupKey.empty() ||
                (window.hasClassHint && applicationOf(window) == list.groupKey));
    };
    // A window without WM_CLASS is shown too, as a program of its own.
    auto shown = [&](const WindowManager::WindowDetails &window) {
        return listed(window) && !window.vanished && !settings->ignoreWindows.count(window.instance);
    };
    // Applications with more windows than the group size fold into one item;
    // windows that name no application stay apart.
    std::unordered_map<std::string, int> windowsOf;
    const int groupSize = perWindow && list.groupKey.empty() ? options.group.value : 0;
    auto foldable = [&](const WindowManager::WindowDetails &window) {
        return shown(window) && !applicationOf(window).empty();
    };
    if (groupSize > 0)
        for (const WindowManager::WindowDetails &window : clients)
            if (foldable(window))
                ++windowsOf[applicationOf(window)];
    auto grouped = [&](const WindowManager::WindowDetails &window) {
        return groupSize > 0 && foldable(window) && windowsOf[applicationOf(window)] > groupSize;
    };

    // What the windows of a per-window menu have had since an opening before.
    std::unordered_map<unsigned long, MenuItem *> windowToItem;
    std::unordered_map<std::string, MenuItem *> groups;
    if (perWindow)
        for (MenuItem *item : list) {
            if (!item->group.empty())
                groups[item->group] = item;
            else
                windowToItem[item->getNextWindow()] = item;
        }

    // Every icon is resolved first, so that the SVG pictures they need are
    // drawn in one run, and then made. A window that the map has settled
    // needs nothing drawn, and nothing made before it changes its icon: it
    // is made at once (most windows of an opening are).
    const size_t count = clients.size();
    lookups.clear();
    // Room for all, so that the windows' pointers to theirs stay valid.
    lookups.reserve(list.size() + count);
    // A launcher still waiting for its picture looks again.
    auto looksUp = [](const MenuItem *item) { return !item->icon || (item->sticky && waiting(item->icon)); };
    for (MenuItem *item : list)
        if (looksUp(item))
            lookups.push_back(iconMap.resolveLauncher(MenuStore::iconNameOf(*item)));
    windowIcons.assign(count, WindowIcon());
    // A group made now takes the icon of its first window.
    std::unordered_set<std::string> newGroups;
    for (size_t i = 0; i < count; ++i) {
        const WindowManager::WindowDetails &window = clients[i];
        if (!listed(window))
            continue;
        bool looked;
        if (grouped(window)) {
            const std::string &application = applicationOf(window);
            auto group = groups.find(application);
            looked = (stale || group == groups.end() || waiting(group->second->icon)) &&
                     newGroups.insert(application).second;
        } else {
            auto known = perWindow ? windowToItem.find(window.window) : windowToItem.end();
            looked = known != windowToItem.end()
                         ? (stale || waiting(known->second->icon)) && !known->second->sticky
                         : shown(window);
        }
        if (!looked)
            continue;
        IconLookup lookup =
            iconMap.resolveWindow(display, window.window, window.instance, window.windowClass, window.title);
        if (lookup.settled()) {
            windowIcons[i].icon = iconMap.make(lookup);
        } else {
            lookups.push_back(std::move(lookup));
            windowIcons[i].lookup = &lookups.back();
        }
    }
    iconMap.draw(lookups);

    std::unordered_map<const Icon *, MenuItem *> iconToItem;
    auto selected = list.end();
    const IconLookup *nextLookup = lookups.data();
    for (auto it = list.begin(); it != list.end(); ++it) {
        MenuItem *item = *it;
        if (looksUp(item)) {
            item->icon = iconMap.make(*nextLookup++);
            if (!item->icon)
                item->icon = iconMap.getMissingIcon(MenuStore::iconNameOf(*item));
        }
        if (perWindow && item == selectedItem)
            selected = it;
        iconToItem[item->icon] = item;
        item->windows.clear();
    }
    if (perWindow && selected != list.end())
        list.splice(list.begin(), list, selected);

    for (size_t i = 0; i < count; ++i) {
        const WindowManager::WindowDetails &window = clients[i];
        if (!listed(window))
            continue;
        const WindowIcon &looked = windowIcons[i];
        Icon *icon = looked.lookup ? iconMap.make(*looked.lookup) : looked.icon;
        if (grouped(window)) {
            const std::string &application = applicationOf(window);
            MenuItem *&group = groups[application];
            if (!group) {
                group = new MenuItem(icon);
                group->group = application;
                list.push_back(group);
            } else if (icon) {
                group->icon = icon;
            }
            // Its ring is a sub menu as any other, made when it is entered.
            const std::string ring = name + "/*" + application;
            group->title = application;
            group->command = ":" + ring;
            MenuItems &windowsRing = store->menus[ring];
            windowsRing.includeWindows = windowsRing.oneItemPerWindow = true;
            windowsRing.groupOf = list.groupOf.empty() ? name : list.groupOf;
            windowsRing.groupKey = application;
            addWindow(group, window);
            continue;
        }
        if (perWindow) {
            auto known = windowToItem.find(window.window);
            if (known != windowToItem.end()) {
                if (icon)
                    known->second->icon = icon;
                addWindow(known->second, window);
                continue;
            }
        }
        // Shown windows were looked up.
        if (!icon)
            continue;
        if (perWindow) {
            MenuItem *item = new MenuItem(icon);
            addWindow(item, window);
            list.push_back(item);
            continue;
        }
        auto owner = iconToItem.find(icon);
        if (owner != iconToItem.end()) {
            addWindow(owner->second, window);
        } else if (list.includeWindows) {
            MenuItem *item = new MenuItem(icon);
            addWindow(item, window);
            iconToItem[icon] = item;
            list.push_back(item);
        }
    }
    // They point into this opening's windows and icons.
    lookups.clear();

    for (auto it = list.begin(); it != list.end();) {
        MenuItem *item = *it;
        if (item->sticky || !item->windows.empty()) {
            ++it;
            continue;
        }
        // A new item could take the freed address and pass for the selection.
        if (item == selectedItem)
            selectedItem = nullptr;
        delete item;
        it = list.erase(it);
    }

    // The order step: with "order recent" the windows' items follow the
    // activations, whatever order the build above left them in.
    recent.clear();
    if (windowOrder == WindowOrder::Recent) {
        recent = windows->recentFirst();
        orderByRecency(list, recent);
    }

    if (settings->minimumNumber > 0)
        for (int n = int(list.size()); n < settings->minimumNumber; ++n) {
            list.push_back(new MenuItem(iconMap.getFillerIcon()));
            list.back()->filler = true;
        }

    if (!releaseIcons)
        return;
    // Fillers after the first, repeated missing icons and what windows gone
    // since had leave the map once no item of any menu shows them.
    std::set<const Icon *> inUse;
    for (const auto &other : store->menus)
        for (const MenuItem *item : other.second)
            inUse.insert(item->icon);
    iconMap.releaseUnused(inUse);
}

void Menu::idle() {
    store->icons().idle();
}

bool Menu::switchesMenu(Action action) const {
    return selectedItem && (action == Launch || action == ShowNext || action == ShowPrevious) &&
           !selectedItem->command.empty() && selectedItem->command[0] == ':';
}

bool Menu::picturesArrived() {
    return items && items->iconsFrom == &store->icons() && takeDrawnPictures(*items, store->icons());
}

bool Menu::takeDrawnPictures(MenuItems &list, IconMap &iconMap) {
    bool changed = false;
    for (MenuItem *item : list)
        if (waiting(item->icon))
            if (Icon *drawn = iconMap.drawnFor(item->icon, !item->sticky)) {
                item->icon = drawn;
                changed = true;
            }
    return changed;
}

bool Menu::changeMenu(Action action) {
    if (!switchesMenu(action))
        return false;
    std::string target = selectedItem->command.substr(1);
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
    selectedItem->title = WindowManager::getTitle(display, selectedItem->peekNextWindow());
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
