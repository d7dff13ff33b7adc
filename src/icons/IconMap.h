// Finds the icon of a launcher or a window: icon directories, aliases by
// name, window class and title pattern, the icon theme, desktop entries, the
// window's own icon, and the missing and filler images.
#pragma once

#include "base/FileScan.h"
#include "icons/Icon.h"
#include "icons/IconRules.h"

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
struct IconCandidate;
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
class IconMap : public IconRules {
public:
    IconMap() = default;
    explicit IconMap(const IconRules &rules) : IconRules(rules) {}
    // Without sources only the icon directories are searched, as before
    // themes, entries and window icons were known. `lookupSize` is the largest
    // edge at which the ring draws an icon: the size looked for in themes,
    // drawn from SVG files and chosen among a window's own pictures.
    IconMap(const IconRules &rules, std::shared_ptr<IconSources> sources, int lookupSize);
    ~IconMap() override;
    IconMap(const IconMap &) = delete;
    IconMap &operator=(const IconMap &) = delete;

    // Drops directories, aliases and every icon; keeps the two file names.
    virtual void clear();

    // The lookups return an icon owned by the map, or null when there is no
    // icon file. A file that cannot be decoded throws the PNG or XPM message,
    // unless the map is tolerant (below); an SVG file that cannot be drawn is
    // named once on standard error and counts as absent.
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
    // of its class; then the missing icon of the instance name. Reads the
    // property on `display` (null: no window icons).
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

    // Drawing an SVG file means running the renderer, whose start costs
    // more than drawing a dozen icons: between startCollecting and
    // finishCollecting the lookups only note which SVG files they would
    // draw, and give a stand-in that must not be kept; finishCollecting
    // draws them all in one run, so the same lookups after it find them.
    void startCollecting();
    void finishCollecting();
    // Ends collecting without drawing: the files noted are drawn in the
    // background (SvgRenderer::drawLater, with `delay`), where the lookups
    // of a later opening find them.
    void finishCollectingLater(double delay);
    // Whether collecting can save anything (there are sources).
    bool drawsFromSources() const { return sources != nullptr; }
    // True when the window's icon was resolved by its names and no title
    // pattern can change that: a collecting lookup of it would note nothing.
    bool windowResolved(const std::string &instance, const std::string &windowClass) const;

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

    // By the name looked up (after its alias); not owning.
    std::map<std::string, Icon *> icons;
    ArgbSurface *missingSurface = nullptr;
    ArgbSurface *fillerSurface = nullptr;

private:
    struct Record {
        bool windowOnly = false;
    };
    // What the routes that end at a file found for a window of this class
    // and instance name; null when they found nothing.
    struct Resolution {
        Icon *icon = nullptr;
        unsigned long seen = 0;
    };
    struct OwnIcon {
        Icon *icon = nullptr;
        Window window = 0;  // the window it was read from
    };

    // Decodes `file`; when tolerant, a failure is reported and gives null.
    ArgbSurface *decode(const std::string &file);
    IconTheme *theme();
    // The public lookups, also for windows: what only windows asked for is
    // released when they are gone.
    Icon *byName(const std::string &name, bool forWindow);
    Icon *byClass(const std::string &windowClass, bool forWindow);
    Icon *byTitle(const std::string &title, bool forWindow);
    // `name` through the index, the icon directories and, `withTheme`, the
    // theme; records what it finds under the name.
    Icon *lookUpName(const std::string &name, bool forWindow, bool withTheme);
    // The one icon of a file, made on first use.
    Icon *iconForFile(const IconCandidate &candidate, bool forWindow);
    Icon *entryIcon(const DesktopEntry &entry, bool forWindow);
    Icon *windowFiles(const std::string &instance, const std::string &windowClass);
    Icon *ownIcon(Display *display, Window window, const std::string &windowClass);
    Icon *windowMissingIcon(const std::string &name);
    std::shared_ptr<ArgbSurfaceSizeMap> missingPicture();
    Icon *adopt(std::unique_ptr<Icon> icon, bool forWindow);
    // Records under `name`; an icon there before counts as replaced.
    Icon *recordUnder(const std::string &name, std::unique_ptr<Icon> icon);
    // Drops the resolutions for which `forget` is true.
    template <class Predicate>
    void forgetResolutions(Predicate forget);
    // Destroys these icons and forgets them everywhere.
    void release(const std::unordered_set<Icon *> &dead);
    // What a lookup gives while collecting: never shown.
    Icon *standIn();
    // Ends collecting: the SVG files noted, at the size looked for.
    std::vector<SvgRequest> stopCollecting();
    bool pathsChanged();

    bool tolerant = false;
    std::shared_ptr<IconSources> sources;
    int lookupSize = 0;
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
    std::unordered_map<std::string, std::unordered_map<std::string, Resolution>> resolutions;
    std::map<std::string, OwnIcon> ownIcons;                                // by class
    std::map<Window, unsigned long> withoutOwnIcon;                         // when last seen
    std::unordered_map<std::string, Icon *> windowMissing;                  // by instance
    std::unordered_set<const Icon *> lookedUp;  // for windows since the last release
    unsigned long opening = 1;
    // While collecting: the SVG files asked for; after: their pictures until the next release.
    bool collecting = false;
    std::vector<std::string> collectedFiles;
    std::map<std::string, std::shared_ptr<const ArgbSurface>> drawn;
    std::unique_ptr<Icon> collectingStandIn;
    // The icon directories as last looked at.
    std::vector<std::pair<FileScan::Stamp, uint64_t>> pathStamps;
    unsigned long sourcesSeen = 0;
};

}  // namespace Rondure
