// Finds the icon of a launcher or a window: icon directories, aliases by
// name, window class and title pattern, the icon theme, desktop entries, the
// window's own icon, and the missing and filler images.
#pragma once

#include "base/FileScan.h"
#include "icons/Icon.h"
#include "icons/IconLookup.h"

#include <X11/Xlib.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Rondure {

class ArgbSurface;
class IconSources;
class IconTheme;
struct DesktopEntry;
struct SvgRequest;

// "*" matches any run of characters, "?" one character. There is no
// backtracking: a "*" jumps to the last occurrence of the literal segment
// after it. Without caseSensitive only A-Z and a-z are folded.
bool wildcardMatch(const char *subject, const char *pattern, bool caseSensitive);

// The rules of one configuration with the icons made by them so far.
//
// Icons are objects whose identity joins items: a window joins a launcher
// whose icon is the very same object. Every route that ends at one file
// (an icon directory, the theme, a desktop entry) gives the one icon of that
// file, so a window and a launcher that reach one picture by different
// routes join. Names that fall back to the missing image each have an icon
// of their own, all drawing one picture with one size cache.
//
// Icons that only windows asked for (their files, their own _NET_WM_ICON
// pictures, their missing icons) are released by releaseUnused once no item
// shows them and no window looked them up since the last release; what the
// configuration asked for stays.
//
// Every lookup is resolved first (which files, in order, as plain data) and
// then made. Drawing an SVG file means running the renderer, whose start
// costs more than drawing a dozen icons: an opening resolves all its lookups,
// has the SVG files they would take drawn in one run, then makes its icons.
class IconMap {
public:
    IconMap() = default;
    // Without sources only the icon directories are searched, as before
    // themes, entries and window icons were known. `lookupSize` is the largest
    // edge at which the ring draws an icon: the size looked for in themes,
    // drawn from SVG files and chosen among a window's own pictures. Themes
    // are asked for their directories of `lookupScale` first.
    IconMap(std::shared_ptr<IconSources> sources, int lookupSize, int lookupScale = 1);
    virtual ~IconMap();
    IconMap(const IconMap &) = delete;
    IconMap &operator=(const IconMap &) = delete;

    // Each directory must end with "/"; the "path" directive sees to that.
    virtual void addPath(const std::string &directory) { paths.push_back(directory); }
    virtual std::vector<std::string> &getPaths() { return paths; }
    virtual void setMissingIconFile(const std::string &file) { missingIconFile = file; }
    virtual const std::string &getMissingIconFile() const { return missingIconFile; }
    virtual void setFillerIconFile(const std::string &file) { fillerIconFile = file; }
    virtual const std::string &getFillerIconFile() const { return fillerIconFile; }
    // Drops directories, aliases, the theme and every icon; keeps the two
    // file names.
    virtual void clear();
    // Later entries for the same key replace earlier ones.
    virtual void addNameAlias(const std::string &name, const std::string &iconName) {
        nameAliases[name] = iconName;
    }
    virtual void addClassAlias(const std::string &windowClass, const std::string &iconName) {
        classAliases[windowClass] = iconName;
    }
    virtual void addTitleAlias(const std::string &titlePattern, const std::string &iconName) {
        titleAliases[titlePattern] = iconName;
    }

    // The lookups return an icon owned by the map, or null when there is no
    // icon file; each resolves, then makes. A file that cannot be decoded
    // throws the PNG or XPM message, unless the map is tolerant (below); an
    // SVG file that cannot be drawn is named once on standard error and
    // counts as absent. Whichever file fails, the next choice is tried.
    //
    // By name: its alias, then NAME.png in the icon directories, then the
    // theme; a name that fell back to the missing icon for windows finds that.
    virtual Icon *getIconByName(const std::string &name);
    virtual Icon *getIconByClass(const std::string &windowClass);
    // The first matching pattern in byte order decides, even when its icon
    // cannot be found.
    virtual Icon *getIconByTitle(const std::string &title);
    // A launcher's icon: "ID.desktop" names a desktop entry, whose Icon is
    // a file or a theme name; any other name as getIconByName.
    virtual Icon *getLauncherIcon(const std::string &name);
    // A window's icon, never null: the title pattern, the class alias, the
    // instance name in the icon directories; then the icon of the window's
    // desktop entry, the theme by instance and class name (each also in
    // lower case); then the window's own _NET_WM_ICON, shared by the windows
    // of its class (without a class, of its instance name); then the missing
    // icon of the instance name. A window whose WM_CLASS names neither shares
    // neither with another. Reads the property on `display` (null: no window
    // icons).
    virtual Icon *getWindowIcon(Display *display, Window window, const std::string &instance,
                                const std::string &windowClass, const std::string &title);
    // A new icon of the missing image, recorded under `name`.
    virtual Icon *getMissingIcon(const std::string &name);
    // A new icon of the filler image, recorded under "".
    virtual Icon *getFillerIcon();
    virtual Icon *loadIcon(std::string name);
    // Records a new icon under `name`. An icon it replaces stays valid until
    // releaseReplacedIcons finds no item showing it, or freeIcons.
    virtual Icon *createIcon(const ArgbSurface &surface, const std::string &name);
    virtual void freeIcons();

    // The lookups above in two steps. Resolving reads the disk where the map
    // has no answer yet (which files exist, the theme, the desktop entries)
    // and never asks the X server; it makes nothing and records nothing.
    // Making tries what was resolved, in order, and records what it found.
    // The names given must live until the make.
    IconLookup resolveName(const std::string &name);
    IconLookup resolveLauncher(const std::string &name);
    // `display`, used at the make only, may be null: no window icons then.
    IconLookup resolveWindow(Display *display, Window window, const std::string &instance,
                             const std::string &windowClass, const std::string &title) {
        // Every window of every opening comes here; most have been seen.
        if (titleAliases.empty() && classAliases.empty())
            if (WindowResolution *known = knownResolution(instance, windowClass))
                return IconLookup(display, window, instance, windowClass, known);
        return resolveNewWindow(display, window, instance, windowClass, title);
    }
    Icon *make(const IconLookup &lookup) {
        // The same windows: what they were found to have answers.
        if (lookup.resolution && lookup.routes.empty() && lookup.resolution->icon) {
            lookup.resolution->seen = opening;
            lookup.resolution->icon->windowOpening = opening;
            return lookup.resolution->icon;
        }
        return makeResolved(lookup);
    }
    // Draws in one renderer run the SVG files that these lookups would make
    // their icons of first, so that their makes find the pictures. Without
    // patience, only those known already (SvgRenderer::known) are taken,
    // and the rest are drawn in the background.
    void draw(const std::vector<IconLookup> &lookups);
    // Patient (the default), a make that needs an SVG picture not drawn yet
    // waits for the renderer. Without patience it gives a pending icon
    // instead, one per file, and the renderer draws the file in the
    // background, starting once the caller is back in its loop; a lookup
    // that reaches the file meanwhile gets the same pending icon, so joins
    // hold. Nothing is recorded for a pending icon: later lookups try again.
    void setPatient(bool on) { patient = on; }
    bool isPatient() const { return patient; }
    // The icon of the file a pending icon waits for, once its picture is
    // drawn (made now, as a make would); null while it is not, or when the
    // file cannot be drawn: then a lookup goes on to the next choice.
    Icon *drawnFor(const Icon *waiting, bool forWindow);
    // The same in the background (SvgRenderer::drawLater, with `delay`),
    // where the makes of a later opening find them.
    void drawLater(const std::vector<IconLookup> &lookups, double delay);
    // Whether lookups reach beyond the icon directories (themes, desktop
    // entries, the windows' own icons, SVG files).
    bool hasSources() const { return sources != nullptr; }
    int getLookupSize() const { return lookupSize; }

    // Reads the theme and the desktop entries now rather than at the first
    // opening (a start does this).
    void prepare();
    // Once per opening: looks whether the icon directories, themes or desktop
    // entries changed on disk (a few stat calls when nothing did). When they
    // did, every name and window is looked up anew and true is returned:
    // items must then drop the icons they hold and ask again.
    bool revalidate();
    // Work that can wait until a frame is on the screen: writing the disk
    // cache of pictures drawn from SVG files.
    void idle();
    // The window's _NET_WM_ICON changed: the picture of its class read from
    // it is read again at the next lookup (the window model calls this).
    void forgetWindowIcon(Window window);

    // The desktop entry of this id; nothing without sources.
    std::optional<DesktopEntry> desktopEntry(const std::string &id);

    // While a menu is shown a broken image must not end the daemon: when
    // tolerant, a file that cannot be decoded is named once on standard error
    // and from then on treated as absent (the built-in image stands in for a
    // broken missing-icon file, a transparent pixel for the filler file).
    void setTolerant(bool on) { tolerant = on; }
    bool isTolerant() const { return tolerant; }
    // Destroys the replaced icons that are not in `inUse`.
    void releaseReplacedIcons(const std::set<const Icon *> &inUse);
    // The same, and the icons only windows asked for that are neither in
    // `inUse` nor looked up for a window since the last call; then forgets
    // what windows not seen since were found to have.
    void releaseUnused(const std::set<const Icon *> &inUse);
    // Icons alive in the map, recorded and replaced ones together.
    size_t iconCount() const { return owned.size(); }

    std::vector<std::string> paths;
    std::map<std::string, std::string> nameAliases;
    std::map<std::string, std::string> classAliases;
    std::map<std::string, std::string> titleAliases;
    // By the name looked up (after its alias); not owning.
    std::map<std::string, Icon *> icons;
    ArgbSurface *missingSurface = nullptr;
    ArgbSurface *fillerSurface = nullptr;
    std::string missingIconFile;
    std::string fillerIconFile;
    // The icon theme to look in; "" is the desktop's.
    std::string iconTheme;

private:
    using Route = IconLookup::Route;
    using Choice = IconLookup::Choice;

    struct Record {
        bool windowOnly = false;
    };
    struct OwnIcon {
        Icon *icon = nullptr;
        Window window = 0;  // the window it was read from
    };

    // Decodes `file`; when tolerant, a failure is reported and gives null.
    ArgbSurface *decode(const std::string &file);
    IconTheme *theme();

    // Resolving. A window the map has not settled:
    IconLookup resolveNewWindow(Display *display, Window window, const std::string &instance,
                                const std::string &windowClass, const std::string &title);
    // Each of these appends its routes and returns true when an icon the
    // map holds answers, which ends the lookup (nothing after it counts).
    // `name` (after its alias) through the icon directories and, with
    // `withTheme`, the theme; what it finds is recorded under the name.
    bool resolveNamed(std::vector<Route> &routes, const std::string &name, bool forWindow, bool withTheme);
    void addNameRoute(std::vector<Route> &routes, const std::string &name, bool forWindow, bool withTheme);
    // The icon recorded under `name` that answers a lookup of it.
    Icon *recordedFor(const std::string &name, bool forWindow) const;
    // A pattern's or alias's target for a window: nothing for "".
    bool resolveTarget(std::vector<Route> &routes, const std::string &target);
    // The entry's Icon: the icon of that name made from a file, else its file.
    bool resolveEntry(Route &route, const DesktopEntry &entry);
    // The routes that end at a file for a window, its resolution.
    void resolveWindowFiles(std::vector<Route> &routes, const std::string &instance,
                            const std::string &windowClass);
    static bool answer(std::vector<Route> &routes, Icon *icon);

    // Making: what the inline make leaves.
    Icon *makeResolved(const IconLookup &lookup);
    Icon *makeRoutes(const Route *route, const Route *end, bool forWindow);
    Icon *makeChoice(const Choice &choice, bool forWindow);
    // The one icon of a file, made on first use.
    Icon *makeFromFile(const IconCandidate &candidate, bool forWindow);
    Icon *makeOfPicture(const IconCandidate &candidate, const ArgbSurface &picture, bool forWindow);
    // The pending icon of an SVG file, whose drawing it asks for.
    Icon *pendingIcon(const IconCandidate &candidate);
    // Windows share their own picture with the windows of their class; without
    // a class, with those of their instance name; naming neither, with none.
    // The key of what a window shares, made in `spare` where it is not the class.
    static const std::string &applicationKey(const IconLookup &lookup, std::string &spare);
    Icon *ownIcon(Display *display, Window window, const std::string &application);
    // The missing icon of an instance name, or of an applicationKey.
    Icon *windowMissingIcon(const std::string &name);
    std::shared_ptr<ArgbSurfaceSizeMap> missingPicture();
    Icon *adopt(std::unique_ptr<Icon> icon, bool forWindow);
    // Records under `name`; an icon there before counts as replaced.
    Icon *recordUnder(const std::string &name, std::unique_ptr<Icon> icon);
    // The SVG files these lookups would make an icon of first, at the size looked for.
    std::vector<SvgRequest> firstSvgFiles(const std::vector<IconLookup> &lookups) const;
    WindowResolution *knownResolution(const std::string &instance, const std::string &windowClass) {
        auto byInstance = resolutions.find(windowClass);
        if (byInstance == resolutions.end())
            return nullptr;
        auto found = byInstance->second.find(instance);
        return found == byInstance->second.end() ? nullptr : &found->second;
    }

    // Drops the resolutions for which `forget` is true.
    template <class Predicate>
    void forgetResolutions(Predicate forget);
    // Destroys these icons and forgets them everywhere.
    void release(const std::unordered_set<Icon *> &dead);
    bool pathsChanged();

    bool tolerant = false;
    bool patient = true;
    std::shared_ptr<IconSources> sources;
    int lookupSize = 0;
    int lookupScale = 1;
    IconTheme *chosenTheme = nullptr;
    std::unordered_map<Icon *, Record> owned;
    // No longer recorded under their name or file; gone once unused.
    std::unordered_set<Icon *> replacedIcons;
    std::set<std::string> brokenFiles;
    std::shared_ptr<ArgbSurfaceSizeMap> sharedMissing;
    std::shared_ptr<ArgbSurfaceSizeMap> sharedFiller;
    std::map<std::string, Icon *> byFile;
    // Looked up per window at every opening: hashed, by class and then
    // instance, so that a lookup compares few strings and copies none.
    std::unordered_map<std::string, std::unordered_map<std::string, WindowResolution>> resolutions;
    std::map<std::string, OwnIcon> ownIcons;                                // by applicationKey
    std::map<Window, unsigned long> withoutOwnIcon;                         // when last seen
    std::unordered_map<std::string, Icon *> windowMissing;                  // by instance
    // Counts the releases: what windows looked up or were found to have since
    // the last one carries its count.
    unsigned long opening = 1;
    // The pictures draw() drew, until the next release.
    std::map<std::string, std::shared_ptr<const ArgbSurface>> drawn;
    // By file, until released: the pending icons and what they wait for.
    std::map<std::string, std::pair<Icon *, IconCandidate>> pending;
    // The icon directories as last looked at.
    std::vector<std::pair<FileScan::Stamp, uint64_t>> pathStamps;
    unsigned long sourcesSeen = 0;
};

}  // namespace Rondure
