// Which icon theme the desktop uses: its XSETTINGS manager, else the toolkit
// settings file, else Adwaita or hicolor.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace Rondure {

struct XSettingsValues;

// The string setting `name` in the bytes of an _XSETTINGS_SETTINGS property.
// Nothing when the property is malformed anywhere (a length or count that
// runs past its end, an unknown byte order or setting type), when it lacks
// the setting, or when the setting is not a string.
std::optional<std::string> xsettingsString(const unsigned char *data, size_t size,
                                           const std::string &name);

// Net/IconThemeName from the XSETTINGS manager of the default screen, when
// one runs and its property is well formed; and the same from its values.
// A name that could not be a directory name counts as absent.
std::optional<std::string> xsettingsIconTheme(Display *display);
std::optional<std::string> xsettingsIconTheme(const XSettingsValues &values);

// gtk-icon-theme-name in the [Settings] group of a settings.ini.
std::optional<std::string> parseGtkSettingsIconTheme(const std::string &content);
// The same from $XDG_CONFIG_HOME/gtk-3.0/settings.ini.
std::optional<std::string> gtkSettingsIconTheme();

// The theme to use when the configuration names none: the one XSETTINGS
// names (`fromSettings`), else settings.ini's, else Adwaita where one of the
// icon base directories `bases` holds it (the toolkit's programs fall back
// to it), else "hicolor". A name that could not be a directory name counts
// as absent.
std::string desktopIconTheme(const std::optional<std::string> &fromSettings, const std::vector<std::string> &bases);
// The same with XSETTINGS asked now; `display` may be null (then it is not).
std::string desktopIconTheme(Display *display, const std::vector<std::string> &bases);

}  // namespace Rondure
