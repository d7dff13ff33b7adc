// Which icon theme the desktop uses: its XSETTINGS manager, else the toolkit
// settings file, else hicolor.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <optional>
#include <string>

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

// The theme to use when the configuration names none: XSETTINGS, then
// settings.ini, then "hicolor". A name that could not be a directory name
// counts as absent. `display` may be null (then XSETTINGS is not asked).
std::string desktopIconTheme(Display *display);

}  // namespace Rondure
