// Directives for icon directories, aliases, the stand-by images, the
// indicator, windows never shown, the minimum item count, and preloading.
#include "config/Directives.h"

#include "base/Home.h"

#include "imaging/PngSurface.h"
#include "menu/MenuItem.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace Rondure {

namespace {

// The stand-by images are decoded only when a menu first needs them; a
// broken file must still stop the start-up, not a shown menu.
void checkImageFile(const std::string &file) {
    struct stat info;
    if (stat(file.c_str(), &info) == 0)
        PngSurface check(file);
}

void preloadIcon(Settings &settings, Icon *icon, int largest) {
    if (icon)
        settings.preloadIconSizes(*icon, 2, 2, largest, largest, 2, 2);
}

}  // namespace

void pathDirective(Settings &settings, const Settings::Arguments &arguments,
                   Settings::LoadState &state) {
    need(count(arguments) >= 1, "insufficient arguments to path directive", settings, state);
    for (size_t i = 1; i < arguments.size(); ++i) {
        std::string directory = expandHome(arguments[i]);
        if (directory.empty() || directory.back() != '/')
            directory += '/';
        settings.iconMap.addPath(directory);
    }
}

void ignoreWindowDirective(Settings &settings, const Settings::Arguments &arguments,
                           Settings::LoadState &state) {
    need(count(arguments) >= 1, "insufficient arguments to ignore-window directive", settings,
         state);
    settings.ignoreWindows[arguments[1]] = true;
}

void aliasDirective(Settings &settings, const Settings::Arguments &arguments,
                    Settings::LoadState &state) {
    need(count(arguments) == 2 || count(arguments) == 3,
         "insufficient arguments to alias directive", settings, state);
    if (count(arguments) == 2) {
        settings.iconMap.addNameAlias(arguments[1], arguments[2]);
        return;
    }
    const std::string &type = arguments[1];
    if (type == "name")
        settings.iconMap.addNameAlias(arguments[2], arguments[3]);
    else if (type == "class")
        settings.iconMap.addClassAlias(arguments[2], arguments[3]);
    else if (type == "title")
        settings.iconMap.addTitleAlias(arguments[2], arguments[3]);
    else
        settings.throwError("Unknown alias type", state.line);
}

void preloadDirective(Settings &settings, const Settings::Arguments &arguments,
                      Settings::LoadState &state) {
    need(count(arguments) >= 1, "insufficient arguments to preload directive", settings, state);
    const std::string &mode = arguments[1];
    if (mode == "all")
        state.preloadMode = Settings::PreloadMode::All;
    else if (mode == "launchers" || mode == "sticky" || mode == "menus")
        state.preloadMode = Settings::PreloadMode::Menus;
    else if (mode == "none")
        state.preloadMode = Settings::PreloadMode::Off;
    else
        settings.throwError("unknown argument to preload directive", state.line);
}

void activeIndicatorDirective(Settings &settings, const Settings::Arguments &arguments,
                              Settings::LoadState &state) {
    need(count(arguments) >= 1, "insufficient arguments to active-indicator directive", settings,
         state);
    settings.activeIndicator.load(expandHome(arguments[1]));
    if (count(arguments) >= 2)
        settings.activeIndicator.setXAlignment(arguments[2]);
    if (count(arguments) >= 3)
        settings.activeIndicator.setYAlignment(arguments[3]);
}

void missingIconDirective(Settings &settings, const Settings::Arguments &arguments,
                          Settings::LoadState &state) {
    need(count(arguments) >= 1, "insufficient arguments to missing-icon directive", settings,
         state);
    settings.iconMap.setMissingIconFile(expandHome(arguments[1]));
    checkImageFile(settings.iconMap.getMissingIconFile());
}

void fillerIconDirective(Settings &settings, const Settings::Arguments &arguments,
                         Settings::LoadState &state) {
    need(count(arguments) >= 1, "insufficient arguments to filler-icon directive", settings,
         state);
    settings.iconMap.setFillerIconFile(expandHome(arguments[1]));
    checkImageFile(settings.iconMap.getFillerIconFile());
}

void minimumNumberDirective(Settings &settings, const Settings::Arguments &arguments,
                            Settings::LoadState &state) {
    need(count(arguments) == 1, "insufficient arguments to minimum directive", settings, state);
    settings.minimumNumber = readInteger(arguments[1]);
}

void Settings::preloadIconSizes(ArgbSurfaceSizeMap &image, int fromWidth, int fromHeight,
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

void preloadIcons(Settings &settings, Settings::PreloadMode mode) {
    if (mode == Settings::PreloadMode::Off)
        return;
    int largest = int(std::max(settings.width, settings.height) * 0.28) & ~1;
    IconMap &iconMap = settings.iconMap;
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
                preloadIcon(settings, iconMap.getIconByName(name.substr(0, name.find('.'))),
                            largest);
            }
        }
        return;
    }
    for (auto &menu : settings.menus)
        for (MenuItem *item : menu.second)
            preloadIcon(settings, iconMap.getIconByName(item->title), largest);
}

}  // namespace Rondure
