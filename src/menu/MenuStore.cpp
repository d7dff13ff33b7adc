// Item lists made from the configured menus, and preloading their icons.
#include "menu/MenuStore.h"

#include "config/Settings.h"
#include "menu/MenuItem.h"

#include <dirent.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace Rondure {

MenuStore::MenuStore(const Settings &settings_)
    : settings(settings_), iconMap(settings_.iconRules) {
    for (const auto &definition : settings.menus) {
        MenuItems &items = menus[definition.first];
        items.includeWindows = definition.second.includeWindows;
        items.oneItemPerWindow = definition.second.oneItemPerWindow;
        for (const MenuEntry &entry : definition.second.entries)
            items.push_back(new MenuItem(entry.title, entry.command, true));
    }
}

MenuStore::~MenuStore() {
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
    const Settings::PreloadMode mode = settings.preloadMode;
    if (mode == Settings::PreloadMode::Off)
        return;
    const int largest = int(std::max(settings.width, settings.height) * 0.28) & ~1;
    auto preloadIcon = [&](Icon *icon) {
        if (icon)
            preloadIconSizes(*icon, 2, 2, largest, largest, 2, 2);
    };
    if (mode == Settings::PreloadMode::All) {
        const std::vector<std::string> directories = iconMap.getPaths();
        for (const std::string &directory : directories) {
            std::unique_ptr<DIR, int (*)(DIR *)> entries(opendir(directory.c_str()), closedir);
            if (!entries)
                throw "cannot open image directory !";
            while (const struct dirent *entry = readdir(entries.get())) {
                std::string name = entry->d_name;
                if (name[0] == '.')
                    continue;
                preloadIcon(iconMap.getIconByName(name.substr(0, name.find('.'))));
            }
        }
        return;
    }
    for (auto &menu : menus)
        for (MenuItem *item : menu.second)
            preloadIcon(iconMap.getIconByName(item->title));
}

}  // namespace Rondure
