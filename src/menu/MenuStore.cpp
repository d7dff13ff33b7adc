// Item lists made from the configured menus, and preloading their icons.
#include "menu/MenuStore.h"

#include "config/Look.h"
#include "config/Settings.h"
#include "icons/DesktopEntries.h"
#include "menu/MenuItem.h"
#include "menu/PieLayout.h"

#include <dirent.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace Rondure {

namespace {

// The configuration's word on icons, to the map that follows it.
void takeRules(IconMap &map, const IconRules &rules) {
    for (const std::string &directory : rules.paths)
        map.addPath(directory);
    for (const auto &alias : rules.nameAliases)
        map.addNameAlias(alias.first, alias.second);
    for (const auto &alias : rules.classAliases)
        map.addClassAlias(alias.first, alias.second);
    for (const auto &alias : rules.titleAliases)
        map.addTitleAlias(alias.first, alias.second);
    map.setMissingIconFile(rules.missingIconFile);
    map.setFillerIconFile(rules.fillerIconFile);
    map.iconTheme = rules.iconTheme;
}

}  // namespace

// Members are initialised in the order the header declares them, iconMap before sources, so the
// map gets its copy of `sources_` before that is moved from. Declaring `sources` first would hand
// the map an empty pointer.
MenuStore::MenuStore(const Settings &settings_, std::shared_ptr<IconSources> sources_)
    : settings(settings_), iconMap(sources_, PieLayout::largestIconSize(settings_.width, settings_.height)),
      sources(std::move(sources_)) {
    takeRules(iconMap, settings.iconRules);
    for (const auto &definition : settings.menus) {
        MenuItems &items = menus[definition.first];
        items.includeWindows = definition.second.includeWindows;
        items.oneItemPerWindow = definition.second.oneItemPerWindow;
        for (const MenuEntry &entry : definition.second.entries) {
            MenuItem *item = new MenuItem(entry.title, entry.command, true);
            // Sub menus are named by the configuration, never by an entry.
            if (iconMap.hasSources() && namesDesktopEntry(entry.title) &&
                entry.command.compare(0, 1, ":") != 0) {
                // An entry with "editor.desktop" as both title and command runs what the desktop
                // entry says; with the command "editor --new" it keeps its own.
                item->desktopEntry = entry.title;
                // The reader gives an entry without a command its name as one.
                item->commandFromEntry = entry.command == entry.title;
            }
            items.push_back(item);
        }
    }
    refreshLaunchers();
}

int MenuStore::iconSizeAt(double factor) const {
    return PieLayout::largestIconSize(Look::scaled(settings.width, factor),
                                      Look::scaled(settings.height, factor));
}

// 1.75 gives 1 and 2.5 gives 2; 0.5 truncates to 0 and is raised to 1.
int MenuStore::themeScaleAt(double factor) {
    // A theme's scales are whole numbers; between them, the larger size at
    // the lower scale.
    return std::max(1, int(factor));
}

IconMap &MenuStore::iconMapAt(double factor) {
    const int size = iconSizeAt(factor);
    // Both tests are needed: a factor near 1 may round to the same icon size and share the base
    // map, while a theme scale of 2 or more wants a map made for it.
    if (size == iconMap.getLookupSize() && themeScaleAt(factor) == 1)
        return iconMap;
    // A size asked for the first time leaves a null pointer in the slot, which the reference then
    // fills. The IconMap keeps its address as more sizes are added, and `current` relies on that.
    std::unique_ptr<IconMap> &map = scaledMaps[size];
    if (!map) {
        map = std::make_unique<IconMap>(sources, size, themeScaleAt(factor));
        takeRules(*map, settings.iconRules);
        if (map->hasSources())
            map->prepare();
    }
    return *map;
}

std::vector<IconMap *> MenuStore::iconMaps() {
    std::vector<IconMap *> maps{&iconMap};
    for (auto &entry : scaledMaps)
        maps.push_back(entry.second.get());
    return maps;
}

const std::string &MenuStore::iconNameOf(const MenuItem &item) {
    // A desktop launcher's title is replaced by the entry's Name, so the id is what the lookup has
    // to use.
    return item.desktopEntry.empty() ? item.title : item.desktopEntry;
}

void MenuStore::refreshLaunchers() {
    for (auto &menu : menus)
        for (MenuItem *item : menu.second) {
            if (!item->sticky)
                continue;
            item->icon = nullptr;
            if (item->desktopEntry.empty())
                continue;
            std::optional<DesktopEntry> entry = iconMap.desktopEntry(item->desktopEntry);
            // When the entry is gone or has no name the id stands in as title. The id itself is
            // kept, so a later refresh can pick the name up again.
            item->title = entry && !entry->name.empty() ? entry->name : item->desktopEntry;
            // An entry that is gone leaves an empty command, not the one read earlier; a command
            // written in the configuration stays.
            if (item->commandFromEntry)
                item->command = entry ? entry->command() : std::string();
        }
}

MenuStore::~MenuStore() {
    // This takes in the items added for windows too, so an item deleted elsewhere must have left
    // its list first.
    for (auto &menu : menus)
        for (MenuItem *item : menu.second)
            delete item;
}

void MenuStore::preloadIconSizes(ArgbSurfaceSizeMap &image, int fromWidth, int fromHeight,
                                 int toWidth, int toHeight, int stepWidth, int stepHeight) {
    if (fromHeight > toHeight || fromWidth > toWidth)
        return;
    for (int w = fromWidth, h = fromHeight; w <= toWidth && h <= toHeight;
         w += stepWidth, h += stepHeight) {
        image.getSurface(w, h);
        // Steps that do not grow would never end the walk.
        if (stepWidth <= 0 && stepHeight <= 0)
            break;
    }
}

void MenuStore::preload() {
    // Comes before the mode is looked at, so the map is prepared even with preloading off.
    iconMap.prepare();
    const Settings::PreloadMode mode = settings.preloadMode;
    if (mode == Settings::PreloadMode::Off)
        return;
    // 0.28 is 0.8 of the 0.35 that PieLayout takes for the full radius, here of the longer side.
    // The result is made even as in drawnSize: 405 gives 113, then 112.
    const int largest = int(std::max(settings.width, settings.height) * 0.28) & ~1;
    auto preloadIcon = [&](Icon *icon) {
        if (icon)
            preloadIconSizes(*icon, 2, 2, largest, largest, 2, 2);
    };
    if (mode == Settings::PreloadMode::All) {
        const std::vector<std::string> directories = iconMap.getPaths();
        for (const std::string &directory : directories) {
            // The directory is closed on every way out, an exception from a picture included;
            // after a failed opendir the null pointer is not passed to closedir.
            std::unique_ptr<DIR, int (*)(DIR *)> entries(opendir(directory.c_str()), closedir);
            if (!entries)
                throw "cannot open image directory !";
            while (const struct dirent *entry = readdir(entries.get())) {
                std::string name = entry->d_name;
                if (name[0] == '.')
                    continue;
                // Cut at the first dot: "mail.png" asks for "mail", "a.b.png" for "a".
                preloadIcon(iconMap.getIconByName(name.substr(0, name.find('.'))));
            }
        }
        return;
    }
    for (auto &menu : menus)
        for (MenuItem *item : menu.second)
            preloadIcon(iconMap.getLauncherIcon(iconNameOf(*item)));
}

}  // namespace Rondure
