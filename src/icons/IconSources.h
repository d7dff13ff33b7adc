// What icon lookups read besides the configuration's own directories: the
// icon themes, the desktop entries and the SVG renderer, shared by every
// configuration the daemon reads in its life.
#pragma once

#include "icons/DesktopEntries.h"
#include "icons/IconTheme.h"
#include "icons/IconThemeName.h"
#include "icons/SvgRenderer.h"

#include <X11/Xlib.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Rondure {

// Lives as long as the daemon: a reload that makes a new MenuStore (and
// with it a new IconMap, which holds one configuration's rules, aliases and
// icons) keeps this, so the themes, the entries and the pictures drawn from
// SVG files, in memory and on disk, are not read again.
class IconSources {
public:
    // Where the environment says: the theme base directories, the
    // applications directories, the renderer beside this program, the cache
    // under $XDG_CACHE_HOME. `display` (may be null) is asked which theme the
    // desktop uses.
    explicit IconSources(Display *display);
    IconSources(Display *display, std::vector<std::string> themeBases,
                std::vector<std::string> applicationDirectories, const std::string &svgProgram,
                const std::string &cacheDirectory);
    virtual ~IconSources();
    IconSources(const IconSources &) = delete;
    IconSources &operator=(const IconSources &) = delete;

    // The theme a configuration names; "" is the desktop's (XSETTINGS, then
    // settings.ini, then Adwaita or hicolor), asked the first time. Kept for
    // later calls.
    IconTheme &theme(const std::string &configured);
    // How an installed theme of this name is spelt (installedThemeSpelling).
    std::string installedSpelling(const std::string &name) const;
    // The desktop's settings as its manager has them now (empty when none
    // runs), with settings.ini read again: when they give the desktop
    // another theme, it is used from the next revalidate on, which then
    // gives true. The daemon calls this when they change, and at a reload
    // for settings.ini, which nothing follows.
    void takeDesktopSettings(const XSettingsValues &settings);
    DesktopEntries &entries() { return applications; }
    SvgRenderer &svg() { return renderer; }

    // Looks whether what was read changed on disk; true when a lookup may now
    // answer otherwise. A few stat calls when nothing changed; a changed
    // desktop entry (a program installed or removed) also checks every icon
    // directory of the themes, where its icons will have come.
    bool revalidate();
    // Counts the changes revalidate and the desktop's settings brought, so
    // that each configuration's map can tell whether one came since it last
    // looked.
    unsigned long generation() const { return changes; }

private:
    const std::string &desktopTheme();

    Display *display;
    std::vector<std::string> bases;
    // As asked last; nothing until the first time.
    std::optional<std::string> desktopName;
    std::map<std::string, std::unique_ptr<IconTheme>> themes;
    DesktopEntries applications;
    SvgRenderer renderer;
    unsigned long changes = 0;
};

}  // namespace Rondure
