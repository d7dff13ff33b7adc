// The desktop's icon theme from XSETTINGS or settings.ini.
#include "icons/IconThemeName.h"

#include "base/FileScan.h"
#include "base/KeyFile.h"
#include "base/XdgDirectories.h"
#include "icons/IconTheme.h"
#include "wm/XSettings.h"

#include <string_view>

namespace Rondure {

namespace {

// Picks an icon theme name by trying sources in turn: the XSETTINGS value, then the GTK settings
// file, then an installed Adwaita, then hicolor. A source that gives nothing, or a name
// usableTheme rejects, ends as nullopt, which lets the next one be asked. Both sources pass
// through usableTheme here, so desktopIconTheme takes their names without checking them again or
// asking whether the theme is installed.
constexpr size_t maxSettingsBytes = 64 * 1024;
constexpr size_t maxThemeName = 255;

std::optional<std::string> usableTheme(std::optional<std::string> name) {
    if (name && FileScan::usableName(*name) && name->size() <= maxThemeName)
        return name;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> xsettingsString(const unsigned char *data, size_t size,
                                           const std::string &name) {
    std::optional<XSettingsValues> values = parseXSettings(data, size);
    return values ? values->string(name) : std::nullopt;
}

std::optional<std::string> xsettingsIconTheme(Display *display) {
    std::optional<XSettingsValues> values = readXSettings(display);
    return values ? xsettingsIconTheme(*values) : std::nullopt;
}

std::optional<std::string> xsettingsIconTheme(const XSettingsValues &values) {
    return usableTheme(values.string("Net/IconThemeName"));
}

std::optional<std::string> parseGtkSettingsIconTheme(const std::string &content) {
    std::optional<std::string> result;
    KeyFile file(content);
    while (file.next()) {
        if (file.atHeader() || file.group() != "Settings" || file.key() != "gtk-icon-theme-name")
            continue;
        std::string_view value = file.value();
        // The size test keeps a lone quote mark from counting as both ends. One pair is removed,
        // so "Papirus" in quotes gives Papirus.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // A later line overrides an earlier one, as the toolkit reads it.
        result = std::string(value);
    }
    // Checked after the loop, so an unusable last line leaves no name even when an earlier line
    // had a good one.
    return usableTheme(result);
}

std::optional<std::string> gtkSettingsIconTheme() {
    std::string content;
    if (!FileScan::readFile(xdgConfigHome() + "/gtk-3.0/settings.ini", maxSettingsBytes,
                            content))
        return std::nullopt;
    return parseGtkSettingsIconTheme(content);
}

std::string desktopIconTheme(const std::optional<std::string> &fromSettings, const std::vector<std::string> &bases) {
    if (fromSettings)
        return *fromSettings;
    if (auto name = gtkSettingsIconTheme())
        return *name;
    // Compared exactly because the lookup also matches other letter case: an installed "adwaita"
    // comes back in that spelling and falls through to hicolor.
    if (installedThemeSpelling("Adwaita", bases) == "Adwaita")
        return "Adwaita";
    return "hicolor";
}

std::string desktopIconTheme(Display *display, const std::vector<std::string> &bases) {
    return desktopIconTheme(xsettingsIconTheme(display), bases);
}

}  // namespace Rondure
