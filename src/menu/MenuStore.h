// The menus as the daemon shows them: the item lists that every opening
// rebuilds in place, and the icon map that gives the items their pictures.
#pragma once

#include "icons/IconMap.h"
#include "menu/MenuItems.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Rondure {

class ArgbSurfaceSizeMap;
class IconSources;
class MenuItem;
class Settings;

// Made from one read configuration, which must outlive it. Owns every item.
class MenuStore {
public:
    // One sticky item per configured entry, in file order, with the flags of
    // its menu; icons follow the configuration's rules. With `sources` (the
    // daemon's, kept across reloads) icons also come from themes, desktop
    // entries and the windows themselves, and "ID.desktop" entries become
    // launchers of those applications; without, only from icon directories.
    explicit MenuStore(const Settings &settings, std::shared_ptr<IconSources> sources = nullptr);
    virtual ~MenuStore();
    MenuStore(const MenuStore &) = delete;
    MenuStore &operator=(const MenuStore &) = delete;

    // Reads the icon theme and desktop entries, and scales in advance the
    // icons that the configuration's preload mode names, to every even size
    // up to what the window can show. Throws
    // "cannot open image directory !" for a directory of mode all that cannot
    // be read, and the PNG message of an icon that cannot be decoded.
    void preload();
    // Scales `image` in advance to (fromWidth, fromHeight), then each step
    // larger while both fit under (toWidth, toHeight).
    virtual void preloadIconSizes(ArgbSurfaceSizeMap &image, int fromWidth, int fromHeight,
                                  int toWidth, int toHeight, int stepWidth, int stepHeight);

    // After something changed on disk: every launcher looks up its icon
    // again, and those made from desktop entries their title and command.
    void refreshLaunchers();
    // The name a launcher's icon is looked up by.
    static const std::string &iconNameOf(const MenuItem &item);

    // The icons of openings at scale `factor`: looked up at its icon size,
    // each factor's in a map of its own (`iconMap` at 1), made at the first
    // ask and kept, so that a factor seen before costs nothing more.
    IconMap &iconMapAt(double factor);
    // The map of the factor the last useFactor set: every lookup of an
    // opening goes there.
    IconMap &icons() { return *current; }
    void useFactor(double factor) { current = &iconMapAt(factor); }
    // Every map made so far, `iconMap` first.
    std::vector<IconMap *> iconMaps();
    // The largest icon edge of a ring at `factor`, and the theme scale its
    // icons are looked up at.
    int iconSizeAt(double factor) const;
    static int themeScaleAt(double factor);

    const Settings &settings;
    IconMap iconMap;
    // By full menu name, as in Settings::menus.
    std::map<std::string, MenuItems> menus;

private:
    std::shared_ptr<IconSources> sources;
    // By icon size, for the factors other than 1.
    std::map<int, std::unique_ptr<IconMap>> scaledMaps;
    IconMap *current = &iconMap;
};

}  // namespace Rondure
