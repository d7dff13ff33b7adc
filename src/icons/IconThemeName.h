// Which icon theme the desktop uses: its XSETTINGS manager, else the toolkit
// settings file, else Adwaita or hicolor; and the watch on the manager.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace Rondure {

// The string setting `name` in the bytes of an _XSETTINGS_SETTINGS property.
// Nothing when the property is malformed anywhere (a length or count that
// runs past its end, an unknown byte order or setting type), when it lacks
// the setting, or when the setting is not a string.
std::optional<std::string> xsettingsString(const unsigned char *data, size_t size,
                                           const std::string &name);

// Net/IconThemeName from the XSETTINGS manager of the default screen, when
// one runs and its property is well formed.
std::optional<std::string> xsettingsIconTheme(Display *display);

// gtk-icon-theme-name in the [Settings] group of a settings.ini.
std::optional<std::string> parseGtkSettingsIconTheme(const std::string &content);
// The same from $XDG_CONFIG_HOME/gtk-3.0/settings.ini.
std::optional<std::string> gtkSettingsIconTheme();

// The theme the desktop names: XSETTINGS, then settings.ini; nothing when
// neither does. A name that could not be a directory name counts as absent.
// `display` may be null (then XSETTINGS is not asked).
std::optional<std::string> namedDesktopIconTheme(Display *display);
// The theme to use when the configuration names none: the one the desktop
// names, else Adwaita where one of the icon base directories `bases` holds
// it (the toolkit's programs fall back to it), else "hicolor".
std::string desktopIconTheme(Display *display, const std::vector<std::string> &bases);

// Follows the settings manager of the default screen: a new owner of its
// selection (the MANAGER message it sends to the root window, which needs
// StructureNotify selected there), the owner gone, and its
// _XSETTINGS_SETTINGS rewritten.
class DesktopSettingsWatch {
public:
    // Selects the owner's events now.
    explicit DesktopSettingsWatch(Display *display);
    virtual ~DesktopSettingsWatch() = default;
    DesktopSettingsWatch(const DesktopSettingsWatch &) = delete;
    DesktopSettingsWatch &operator=(const DesktopSettingsWatch &) = delete;

    // True when `event` tells that the settings may have changed; the watch
    // then follows the owner there is now. Any other event costs nothing.
    bool handle(const XEvent &event);

private:
    void follow();

    Display *display;
    Atom selection, settings, manager;
    Window owner = None;
};

}  // namespace Rondure
