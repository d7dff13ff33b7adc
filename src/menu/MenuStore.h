// The menus as the daemon shows them: the item lists that every opening
// rebuilds in place, and the icon map that gives the items their pictures.
#pragma once

#include "icons/IconMap.h"
#include "menu/MenuItems.h"

#include <map>
#include <string>

namespace Rondure {

class ArgbSurfaceSizeMap;
class Settings;

// Made from one read configuration, which must outlive it. Owns every item.
class MenuStore {
public:
    // One sticky item per configured entry, in file order, with the flags of
    // its menu; icons follow the configuration's rules.
    explicit MenuStore(const Settings &settings);
    virtual ~MenuStore();
    MenuStore(const MenuStore &) = delete;
    MenuStore &operator=(const MenuStore &) = delete;

    // Scales in advance the icons that the configuration's preload mode
    // names, to every even size up to what the window can show. Throws
    // "cannot open image directory !" for a directory of mode all that cannot
    // be read, and the PNG message of an icon that cannot be decoded.
    void preload();
    // Scales `image` in advance to (fromWidth, fromHeight), then each step
    // larger while both fit under (toWidth, toHeight).
    virtual void preloadIconSizes(ArgbSurfaceSizeMap &image, int fromWidth, int fromHeight,
                                  int toWidth, int toHeight, int stepWidth, int stepHeight);

    const Settings &settings;
    IconMap iconMap;
    // By full menu name, as in Settings::menus.
    std::map<std::string, MenuItems> menus;
};

}  // namespace Rondure
