// The menu model: merges a configured menu with the open windows into the
// items of the ring, and carries out the actions bound to keys and buttons.
#pragma once

#include "config/Action.h"
#include "config/MenuOptions.h"
#include "icons/IconLookup.h"
#include "menu/MenuItem.h"
#include "menu/MenuItems.h"
#include "wm/Placement.h"
#include "wm/WindowQuery.h"

#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <vector>
#include <sys/types.h>

namespace Rondure {

class IconMap;
class Launcher;
class MenuStore;
class Settings;
class WindowModel;

// Reads the configuration and the windows, edits the item lists of the store.
class Menu {
public:
    // All four must outlive the menu.
    Menu(Display *display, const Settings &settings, MenuStore &store, WindowModel &windows);
    virtual ~Menu();
    Menu(const Menu &) = delete;
    Menu &operator=(const Menu &) = delete;

    // Rebuilds the item list of the named menu in place from the configured
    // items and the current client list; false when there is no such menu
    // (items is then null).
    virtual bool make(const std::string &menuName);
    // What menu `menuName` would show now, built on copies of its items:
    // the store's lists, the selection and the cursors stay as they are.
    // The caller deletes the copies. False when there is no such menu.
    bool preview(const std::string &menuName, MenuItems &copies);
    // Makes the current menu again with all windows, or with its scope
    // again; false, doing nothing, for a menu that shows all anyway.
    virtual bool toggleScope();
    // The options of the menu made last; a group's ring goes by the menu it
    // was folded out of.
    const MenuOptions &options() const;
    // What every build asks of the window model, whatever the menu: asked
    // alike each time, the model keeps it and answers without a request.
    static WindowManager::QueryFields windowFields(const Settings &settings,
                                                   const IconMap &iconMap);
    // True when the selected item's ":" command switched the menu. A switch
    // to a menu that does not exist keeps the current one and also gives true.
    virtual bool changeMenu(Action action);
    // Whether changeMenu(action) switches: the selected item's command is
    // ":" and a menu name.
    bool switchesMenu(Action action) const;
    virtual void execute(Action action);
    // The selected item's title; an item made for windows takes the title of
    // its next window once and keeps it, its cursor left where it was.
    virtual std::string getItemTitle();
    // What can wait until a frame is shown (the icons' disk cache).
    virtual void idle();
    // The renderer drew pictures that items of the menu made last wait for
    // (IconMap::setPatient): they show them from now on. True when one did.
    bool picturesArrived();
    // Starts `command` through $SHELL (default /bin/sh) in a new session, as
    // a plain command with startup notification (launch/Launcher.h), and
    // returns the child's pid without waiting, or -1 when fork failed (the
    // reason is printed on standard error).
    virtual pid_t run(const std::string &command);

    Display *display;
    const Settings *settings;
    MenuStore *store;
    WindowModel *windows;
    // Compared by address only after a rebuild, until the next draw sets it.
    MenuItem *selectedItem = nullptr;
    MenuItems *items = nullptr;  // inside the store
    // The root's child below the pointer (a frame under a window manager);
    // its client window is substituted for "$WID" in commands.
    Window windowBelowPointer = 0;
    // The window order of the menu made last, and with "order recent" the
    // activation order it sorted by.
    WindowOrder windowOrder = WindowOrder::Configured;
    std::vector<Window> recent;
    // The name of the menu made last.
    std::string menuName;
    // ToggleScope has widened the ring to all windows; the opening of a
    // menu sets it back.
    bool scopeWidened = false;
    // The monitor that holds the pointer, for "windows monitor"; empty:
    // not known, the monitor shows all.
    Rectangle pointerMonitor;
    // The X time of the event that chose the action, given to what it starts.
    Time userTime = CurrentTime;
    // Builds wait for the SVG renderer to draw what they show; without,
    // icons not drawn yet stand in as the missing icon until
    // picturesArrived (IconMap::setPatient). preview always waits.
    bool waitsForPictures = true;

protected:
    // The build of make on `list`, the items of menu `name`.
    void build(MenuItems &list, const std::string &name, bool releaseIcons);
    // The command with its first "$WID" replaced by the client window's id in hex.
    std::string expandCommand(const std::string &command) const;
    // Starts the item's command. The command of a desktop entry announces
    // itself as the entry says: StartupNotify=true or a StartupWMClass until
    // its window maps, StartupNotify=false not at all; any other command as
    // a plain one, until its window maps or its shell ends.
    pid_t launch(const MenuItem &item);

private:
    // Items of `list`, made from `iconMap`, whose pending icons have their
    // pictures take them.
    bool takeDrawnPictures(MenuItems &list, IconMap &iconMap);
    Launcher &launcherOf();
    std::unique_ptr<Launcher> launcher;  // made at the first start
    // Each client's icon, or the lookup that will make it.
    struct WindowIcon {
        Icon *icon = nullptr;
        const IconLookup *lookup = nullptr;
    };
    // An opening's icon lookups, and each client's; kept from one opening
    // to the next, so that an opening allocates nothing for them.
    std::vector<IconLookup> lookups;
    std::vector<WindowIcon> windowIcons;
};

}  // namespace Rondure
