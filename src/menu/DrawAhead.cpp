// Resolving the icons a later opening will show, so that their SVG files are drawn before it.
#include "menu/DrawAhead.h"

#include "config/Settings.h"
#include "menu/MenuItem.h"
#include "menu/MenuStore.h"

namespace Rondure {

void drawAhead(MenuStore &store, const std::vector<WindowManager::WindowDetails> &windows, bool launchers,
               double delay) {
    // At every scale openings were made for: each has its map, whose SVG
    // pictures are drawn at its size.
    for (IconMap *map : store.iconMaps()) {
        IconMap &iconMap = *map;
        if (!iconMap.hasSources())
            return;
        std::vector<IconLookup> lookups;
        if (launchers)
            for (const auto &menu : store.menus)
                for (const MenuItem *item : menu.second)
                    if (!item->icon || menu.second.iconsFrom != map)
                        lookups.push_back(iconMap.resolveLauncher(MenuStore::iconNameOf(*item)));
        // The windows a menu would show; whether one skips the taskbar is not
        // known here, and drawing its picture costs little.
        for (const WindowManager::WindowDetails &window : windows)
            if (window.normal && !window.vanished && !store.settings.ignoreWindows.count(window.instance))
                lookups.push_back(iconMap.resolveWindow(nullptr, window.window, window.instance,
                                                        window.windowClass, window.title));
        iconMap.drawLater(lookups, delay);
    }
}

}  // namespace Rondure
