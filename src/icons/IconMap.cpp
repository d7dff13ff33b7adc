// Icons made from resolved lookups (files, the window's own picture, the
// missing and filler images), what they are recorded under, and their release.
#include "icons/IconMap.h"

#include "base/Strings.h"
#include "icons/DesktopEntries.h"
#include "icons/IconSources.h"
#include "icons/SvgRenderer.h"
#include "icons/WindowIcon.h"
#include "imaging/MissingIcon.h"
#include "imaging/PngSurface.h"
#include "imaging/XpmSurface.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <iterator>
#include <sys/stat.h>

namespace Rondure {

namespace {

// What a theme lookup and an SVG file are drawn at when nobody said.
constexpr int defaultLookupSize = 64;
// Entries hashed to notice a change in an icon directory.
constexpr size_t maximumListing = 1 << 16;
// A run of the renderer that an opening asks for starts once the loop has
// the first frame out.
constexpr double afterTheFrame = 0.001;

// Folding covers only ASCII letters, so accented letters in a title must agree byte for byte even
// when case is ignored.
bool sameCharacter(char a, char b, bool caseSensitive) {
    return caseSensitive ? a == b : asciiLower(a) == asciiLower(b);
}

// The last place in `subject` where the `length` characters of `segment`
// stand; null when they stand nowhere.
const char *lastOccurrence(const char *subject, const char *segment, size_t length,
                           bool caseSensitive) {
    size_t size = strlen(subject);
    // Without this check the unsigned subtraction below would wrap around to a huge start
    // position.
    if (length > size)
        return nullptr;
    // The decrement sits in the condition so that position 0 is still tried although the counter
    // is unsigned. With a size of 5 and a length of 2, start begins at 4 and the body sees 3, 2, 1
    // and 0.
    for (size_t start = size - length + 1; start-- > 0;) {
        size_t i = 0;
        while (i < length && sameCharacter(subject[start + i], segment[i], caseSensitive))
            ++i;
        if (i == length)
            return subject + start;
    }
    return nullptr;
}

// Callers ask this before decoding a configured image, because decode throws on a file it cannot
// read unless the map is tolerant. Anything stat can reach counts, through symbolic links too.
bool exists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The names of a directory's entries, in any order.
uint64_t listingHash(const std::string &directory) {
    // Adding the name hashes makes the result independent of the order in which entries are read.
    // Overflow just wraps, which is well defined for unsigned numbers.
    uint64_t sum = 0;
    FileScan::forEachEntry(directory, maximumListing, [&](const char *name, FileScan::EntryKind, ino_t) {
        sum += FileScan::hash(name);
    });
    return sum;
}

}  // namespace

// Walks both strings forward in one pass. With "*vi*" against "vi: main - vim", the first star
// jumps to the "vi" at index 11, leaving "m" for the last star, which accepts it.
bool wildcardMatch(const char *subject, const char *pattern, bool caseSensitive) {
    for (;;) {
        if (*pattern == '\0')
            return *subject == '\0';
        if (*pattern == '?') {
            if (*subject == '\0')
                return false;
            ++subject;
            ++pattern;
        } else if (*pattern != '*') {
            if (*subject == '\0' || !sameCharacter(*subject, *pattern, caseSensitive))
                return false;
            ++subject;
            ++pattern;
        } else {
            while (*pattern == '*' || *pattern == '?')
                ++pattern;
            // A star that ends the pattern accepts whatever is left of the subject, even nothing.
            if (*pattern == '\0')
                return true;
            // The segment has at least one character here, since the end and both wildcards were
            // ruled out above, so each pass moves the pattern on and the loop ends.
            size_t length = strcspn(pattern, "*?");
            const char *at = lastOccurrence(subject, pattern, length, caseSensitive);
            if (!at)
                return false;
            subject = at + length;
            pattern += length;
        }
    }
}

// A size of zero or less becomes 64 and a scale below 1 becomes 1, so later code can use both
// without checking.
IconMap::IconMap(std::shared_ptr<IconSources> sources_, int size, int scale)
    : sources(std::move(sources_)), lookupSize(size > 0 ? size : defaultLookupSize),
      lookupScale(std::max(1, scale)) {}

IconMap::~IconMap() {
    // A virtual call from a destructor runs this class's own version, whatever a derived class
    // overrides.
    freeIcons();
}

void IconMap::clear() {
    paths.clear();
    iconTheme.clear();
    nameAliases.clear();
    classAliases.clear();
    titleAliases.clear();
    freeIcons();
    // Forgetting the broken files means a tolerant map will try each of them again, and report it
    // again if it still fails.
    brokenFiles.clear();
    chosenTheme = nullptr;
    // With no stamps left, the next pathsChanged takes the directories as its new starting point
    // and does not report them as changed.
    pathStamps.clear();
}

Icon *IconMap::getIconByName(const std::string &name) {
    // The filler is kept under "": a window with an empty instance name
    // would otherwise join the fillers and vanish from the ring.
    if (name.empty())
        return nullptr;
    return loadIcon(name);
}

Icon *IconMap::getIconByClass(const std::string &windowClass) {
    auto alias = classAliases.find(windowClass);
    // The class must match exactly, case included, unlike title patterns. The target then goes
    // through getIconByName, so it may itself be a name alias, and an empty target gives null.
    return alias == classAliases.end() ? nullptr : getIconByName(alias->second);
}

Icon *IconMap::getIconByTitle(const std::string &title) {
    for (const auto &alias : titleAliases)
        if (wildcardMatch(title.c_str(), alias.first.c_str(), false))
            return getIconByName(alias.second);
    return nullptr;
}

// The name is taken by value and so lives until the make is done, which a lookup holding
// references to its names requires.
Icon *IconMap::loadIcon(std::string name) {
    return make(resolveName(name));
}

Icon *IconMap::getLauncherIcon(const std::string &name) {
    return make(resolveLauncher(name));
}

Icon *IconMap::getWindowIcon(Display *display, Window window, const std::string &instance,
                             const std::string &windowClass, const std::string &title) {
    return make(resolveWindow(display, window, instance, windowClass, title));
}

// Tries the sources from most to least specific: an icon found while resolving, the routes ahead
// of the file routes, what is known of this class and instance, the file routes, the window's own
// picture, and last the missing icon. A launcher stops after its routes and a missing icon of the
// same name, and may get null.
Icon *IconMap::makeResolved(const IconLookup &lookup) {
    const Route *routes = lookup.routes.data();
    const bool forWindow = lookup.forWindow();
    // For a window, routes from filesFrom on depend only on class and instance, so their outcome
    // can be kept as a resolution. The earlier ones are tried at each make. A launcher has no such
    // split.
    const size_t before = forWindow ? lookup.filesFrom : lookup.routes.size();
    Icon *icon = lookup.found;
    if (!icon && before > 0)
        icon = makeRoutes(routes, routes + before, forWindow);
    if (!forWindow) {
        // A launcher named like windows that have no icon joins them.
        if (!icon && lookup.name) {
            auto missing = windowMissing.find(*lookup.name);
            if (missing != windowMissing.end())
                icon = missing->second;
        }
        // What a launcher asked for stays while the configuration does.
        if (icon && icon->kind != Icon::Kind::pending)
            owned[icon].windowOnly = false;
        return icon;
    }
    if (!icon) {
        // A window of the same class and instance made since it was
        // resolved has the answer.
        WindowResolution *known =
            lookup.resolution ? lookup.resolution : knownResolution(*lookup.name, *lookup.windowClass);
        if (known) {
            known->seen = opening;
            // A known resolution may hold null, meaning the file routes were tried and gave
            // nothing. They are then not tried again, and the window goes on to its own picture.
            icon = known->icon;
        } else {
            icon = makeRoutes(routes + before, routes + lookup.routes.size(), true);
            // A null result is recorded as well, to spare later windows the search. A pending icon
            // is not, or the window would be tied to the placeholder after the picture is drawn.
            if (!icon || icon->kind != Icon::Kind::pending)
                resolutions[*lookup.windowClass][*lookup.name] = WindowResolution{icon, opening};
        }
    }
    if (!icon) {
        std::string spare;
        const std::string &application = applicationKey(lookup, spare);
        icon = ownIcon(lookup.display, lookup.window, application);
        if (!icon)
            icon = windowMissingIcon(lookup.name->empty() ? application : *lookup.name);
    }
    // The icon cannot be null here, as windowMissingIcon makes one when all else fails. The stamp
    // keeps it through the next releaseUnused even if no item shows it yet.
    icon->windowOpening = opening;
    return icon;
}

// The result refers either to the lookup's class or to `spare`, so both must outlive its use.
// Class "XTerm" gives "XTerm", instance "foo" without a class gives a zero byte and "foo", and
// window 42 with neither gives two zero bytes and "42". The three forms can therefore not collide.
const std::string &IconMap::applicationKey(const IconLookup &lookup, std::string &spare) {
    if (!lookup.windowClass->empty())
        return *lookup.windowClass;
    // A class never holds a zero byte, nor does an instance name begin with one.
    spare.assign(1, '\0');
    if (!lookup.name->empty())
        return spare += *lookup.name;
    return spare += '\0' + std::to_string(lookup.window);
}

// Ends at the first route that gives an icon, pending ones included. An icon already recorded
// under the route's name answers before the route's choices are tried.
Icon *IconMap::makeRoutes(const Route *route, const Route *end, bool forWindow) {
    for (; route != end; ++route) {
        // Making an icon records nothing under a name: the entry found
        // here is still the one to replace.
        auto entry = route->named ? icons.find(route->name) : icons.end();
        // When only a file will do, a missing or created icon recorded under the name does not end
        // the search. A file found by the choices can then take its place below.
        if (entry != icons.end() && (!route->fileOnly || entry->second->kind == Icon::Kind::file))
            return entry->second;
        Icon *icon = nullptr;
        for (const Choice &choice : route->choices)
            if ((icon = makeChoice(choice, forWindow)))
                break;
        if (!icon)
            continue;
        if (route->named && icon->kind != Icon::Kind::pending) {
            if (entry == icons.end()) {
                icons.emplace(route->name, icon);
            } else if (entry->second != icon && !route->keepRecorded) {
                // The old icon may still be on show in an item, so it is only marked as replaced
                // and is destroyed by a later release.
                replacedIcons.insert(entry->second);
                entry->second = icon;
            }
        }
        return icon;
    }
    return nullptr;
}

Icon *IconMap::makeChoice(const Choice &choice, bool forWindow) {
    switch (choice.kind) {
    case Choice::Kind::made:
        return choice.icon;
    case Choice::Kind::recorded:
    case Choice::Kind::recordedFile: {
        auto known = icons.find(choice.name);
        // A recorded choice takes an icon of whatever kind, while a recordedFile choice takes only
        // one that was made from a file.
        if (known == icons.end() ||
            (choice.kind == Choice::Kind::recordedFile && known->second->kind != Icon::Kind::file))
            return nullptr;
        return known->second;
    }
    case Choice::Kind::file:
        return makeFromFile(choice.file, forWindow);
    }
    return nullptr;
}

Icon *IconMap::makeFromFile(const IconCandidate &candidate, bool forWindow) {
    // Looking by file before anything else is what makes different names and routes end at the
    // same object, and so lets a window join its launcher.
    auto known = byFile.find(candidate.file);
    if (known != byFile.end())
        return known->second;
    if (endsWithFolded(candidate.file, ".svg")) {
        if (!sources)
            return nullptr;
        std::shared_ptr<const ArgbSurface> picture;
        auto early = drawn.find(candidate.file);
        bool failed = false;
        // Pictures drawn ahead by draw() come first, as they cost nothing more. Otherwise a
        // patient map waits for the renderer, and an impatient one takes only a picture already
        // known, gives a pending icon for one not drawn yet, and falls through to null for one
        // that failed.
        if (early != drawn.end())
            picture = early->second;
        else if (patient)
            picture = sources->svg().render(candidate.file, lookupSize);
        else if (!(picture = sources->svg().known(SvgRequest{candidate.file, lookupSize}, failed)) && !failed)
            return pendingIcon(candidate);
        if (!picture)
            return nullptr;
        return makeOfPicture(candidate, *picture, forWindow);
    }
    std::unique_ptr<ArgbSurface> surface(decode(candidate.file));
    if (!surface)
        return nullptr;
    return makeOfPicture(candidate, *surface, forWindow);
}

Icon *IconMap::makeOfPicture(const IconCandidate &candidate, const ArgbSurface &picture, bool forWindow) {
    auto icon = std::make_unique<Icon>(picture);
    icon->origin = candidate.origin;
    Icon *made = adopt(std::move(icon), forWindow);
    // Recording the icon under its file is what later calls of makeFromFile and drawnFor rely on
    // to find it instead of making a second one.
    byFile.emplace(candidate.file, made);
    return made;
}

Icon *IconMap::pendingIcon(const IconCandidate &candidate) {
    auto &slot = pending[candidate.file];
    // Only the first request for a file makes the icon and starts a drawing; later ones share
    // both. The caller has already made sure that sources is set.
    if (!slot.first) {
        auto icon = std::make_unique<Icon>(missingPicture());
        icon->kind = Icon::Kind::pending;
        icon->origin = "missing";
        // Adopted as window-only even when a launcher asked, since the placeholder is not meant to
        // last as long as the configuration.
        slot = {adopt(std::move(icon), true), candidate};
        sources->svg().drawLater({SvgRequest{candidate.file, lookupSize}}, afterTheFrame);
    }
    return slot.first;
}

// `waiting` is only compared with the pending icons and never read through. One that is not among
// them gives null.
Icon *IconMap::drawnFor(const Icon *waiting, bool forWindow) {
    for (const auto &entry : pending) {
        if (entry.second.first != waiting)
            continue;
        const IconCandidate &candidate = entry.second.second;
        // Another lookup may have made the file's icon since; taking that one keeps both items on
        // the same object.
        auto known = byFile.find(candidate.file);
        Icon *icon = known != byFile.end() ? known->second : nullptr;
        bool failed;
        if (!icon)
            if (std::shared_ptr<const ArgbSurface> picture =
                    sources->svg().known(SvgRequest{candidate.file, lookupSize}, failed))
                icon = makeOfPicture(candidate, *picture, forWindow);
        if (icon && !forWindow)
            owned[icon].windowOnly = false;
        return icon;
    }
    return nullptr;
}

Icon *IconMap::ownIcon(Display *display, Window window, const std::string &application) {
    if (!sources || !display)
        return nullptr;
    // The application's picture is looked for before the note that this window has none, so a
    // window without a picture still gets the one read from another window of its class.
    auto known = ownIcons.find(application);
    if (known != ownIcons.end())
        return known->second.icon;
    auto without = withoutOwnIcon.find(window);
    if (without != withoutOwnIcon.end()) {
        // Renewing the mark keeps the note through the next release, so a window that is still
        // around is not asked for the property again at each opening.
        without->second = opening;
        return nullptr;
    }
    std::unique_ptr<ArgbSurface> surface = readWindowIcon(display, window, lookupSize);
    if (!surface) {
        withoutOwnIcon[window] = opening;
        return nullptr;
    }
    auto icon = std::make_unique<Icon>(*surface);
    icon->kind = Icon::Kind::window;
    char origin[48];
    // The text takes at most 14 characters, 16 hexadecimal digits for a 64-bit value and the
    // closing zero, 31 bytes in all, so it fits.
    snprintf(origin, sizeof origin, "window icon 0x%lx", static_cast<unsigned long>(window));
    icon->origin = origin;
    Icon *made = adopt(std::move(icon), true);
    ownIcons[application] = OwnIcon{made, window};
    return made;
}

Icon *IconMap::windowMissingIcon(const std::string &name) {
    // A launcher that already fell back to the missing image under this name lends its icon, so
    // that the window joins it. makeResolved does the same in the other direction.
    auto launcher = icons.find(name);
    if (launcher != icons.end() && launcher->second->kind == Icon::Kind::missing)
        return launcher->second;
    Icon *&slot = windowMissing[name];
    if (!slot) {
        auto icon = std::make_unique<Icon>(missingPicture());
        icon->kind = Icon::Kind::missing;
        icon->origin = "missing";
        slot = adopt(std::move(icon), true);
    }
    return slot;
}

// The configured file is tried first, then the built-in image. The surface and its size map are
// kept until freeIcons, so setting another file name does not by itself change a picture already
// loaded.
std::shared_ptr<ArgbSurfaceSizeMap> IconMap::missingPicture() {
    if (!missingSurface) {
        if (!missingIconFile.empty() && exists(missingIconFile))
            missingSurface = decode(missingIconFile);
        if (!missingSurface) {
            std::istringstream builtIn(
                std::string(reinterpret_cast<const char *>(missingIconPng), missingIconPngSize));
            missingSurface = new PngSurface(builtIn);
        }
    }
    if (!sharedMissing)
        sharedMissing = std::make_shared<ArgbSurfaceSizeMap>(*missingSurface);
    return sharedMissing;
}

Icon *IconMap::getMissingIcon(const std::string &name) {
    auto icon = std::make_unique<Icon>(missingPicture());
    icon->kind = Icon::Kind::missing;
    icon->origin = "missing";
    return recordUnder(name, std::move(icon));
}

Icon *IconMap::getFillerIcon() {
    if (!fillerSurface) {
        if (!fillerIconFile.empty() && exists(fillerIconFile))
            fillerSurface = decode(fillerIconFile);
        if (!fillerSurface) {
            fillerSurface = new ArgbSurface(1, 1);
            memset(fillerSurface->getData(), 0, fillerSurface->getSize());
        }
    }
    if (!sharedFiller)
        sharedFiller = std::make_shared<ArgbSurfaceSizeMap>(*fillerSurface);
    auto icon = std::make_unique<Icon>(sharedFiller);
    icon->kind = Icon::Kind::filler;
    icon->origin = "filler";
    return recordUnder("", std::move(icon));
}

Icon *IconMap::createIcon(const ArgbSurface &surface, const std::string &name) {
    return recordUnder(name, std::make_unique<Icon>(surface));
}

Icon *IconMap::recordUnder(const std::string &name, std::unique_ptr<Icon> icon) {
    // Adopted as asked for by the configuration, so releaseUnused leaves it alone until another
    // icon replaces it.
    Icon *made = adopt(std::move(icon), false);
    auto entry = icons.find(name);
    if (entry == icons.end()) {
        icons.emplace(name, made);
    } else {
        replacedIcons.insert(entry->second);
        entry->second = made;
    }
    return made;
}

// From here on `owned` alone owns the icon, and the other maps merely point at it. Only release
// and freeIcons delete what is in it.
Icon *IconMap::adopt(std::unique_ptr<Icon> icon, bool forWindow) {
    Icon *made = icon.release();
    owned[made].windowOnly = forWindow;
    return made;
}

void IconMap::freeIcons() {
    // Each icon is a key of `owned` just once, so it is deleted once however many maps name it.
    // Pointers that items still hold are invalid after this.
    for (auto &entry : owned)
        delete entry.first;
    owned.clear();
    icons.clear();
    replacedIcons.clear();
    byFile.clear();
    resolutions.clear();
    ownIcons.clear();
    withoutOwnIcon.clear();
    windowMissing.clear();
    drawn.clear();
    pending.clear();
    // The size maps were built from the two surfaces, so they are let go before the surfaces are
    // deleted.
    sharedMissing.reset();
    sharedFiller.reset();
    delete missingSurface;
    missingSurface = nullptr;
    delete fillerSurface;
    fillerSurface = nullptr;
}

void IconMap::draw(const std::vector<IconLookup> &lookups) {
    const std::vector<SvgRequest> requests = firstSvgFiles(lookups);
    if (requests.empty())
        return;
    if (!patient) {
        std::vector<SvgRequest> later;
        for (const SvgRequest &request : requests) {
            bool failed;
            // A known picture is kept for the makes that follow, a failed file is dropped, and the
            // rest are gathered so that one background run draws them all.
            if (std::shared_ptr<const ArgbSurface> picture = sources->svg().known(request, failed))
                drawn.emplace(request.path, picture);
            else if (!failed)
                later.push_back(request);
        }
        if (!later.empty())
            sources->svg().drawLater(later, afterTheFrame);
        return;
    }
    std::vector<std::shared_ptr<const ArgbSurface>> pictures = sources->svg().renderAll(requests);
    for (size_t i = 0; i < requests.size(); ++i)
        if (pictures[i])
            drawn.emplace(requests[i].path, pictures[i]);
}

void IconMap::drawLater(const std::vector<IconLookup> &lookups, double delay) {
    const std::vector<SvgRequest> requests = firstSvgFiles(lookups);
    if (!requests.empty())
        sources->svg().drawLater(requests, delay);
}

void IconMap::prepare() {
    if (!sources)
        return;
    theme()->prepare();
    sources->entries().prepare();
}

bool IconMap::pathsChanged() {
    // The first look has nothing to compare with: it fills in the stamps and reports no change. If
    // a third directory is added after two were stamped, the sizes differ and that does count.
    const bool first = pathStamps.empty() && !paths.empty();
    bool changed = pathStamps.size() != paths.size() && !first;
    pathStamps.resize(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        auto &saved = pathStamps[i];
        FileScan::Stamp now = FileScan::stamp(paths[i]);
        if (now.same(saved.first))
            continue;
        // A directory changed within the last seconds cannot be told from
        // its time alone: its names decide.
        const uint64_t names = now.exists ? listingHash(paths[i]) : 0;
        if (now.exists != saved.first.exists || names != saved.second)
            changed = true;
        // The new stamp is saved even when the names are the same, so a directory whose time alone
        // moved need not be listed again each time.
        saved = {now, names};
    }
    return changed && !first;
}

bool IconMap::revalidate() {
    // Called first and unconditionally, because it also brings the saved stamps up to date.
    bool changed = pathsChanged();
    if (sources) {
        sources->revalidate();
        // sourcesSeen starts at 0, so sources that already have another generation at the first
        // call count as changed.
        if (sources->generation() != sourcesSeen) {
            sourcesSeen = sources->generation();
            changed = true;
        }
    }
    if (!changed)
        return false;
    // The desktop may have another theme now.
    chosenTheme = nullptr;
    // What was found on disk may be stale. Files are looked up and decoded
    // anew; the icons items still show stay until the items let go of them.
    for (auto &entry : icons)
        replacedIcons.insert(entry.second);
    for (auto &entry : byFile)
        replacedIcons.insert(entry.second);
    // Only what came from names and files is dropped. The windows' own pictures, their missing
    // icons and the pending icons do not depend on what was found on disk, and stay.
    icons.clear();
    byFile.clear();
    resolutions.clear();
    return true;
}

void IconMap::idle() {
    if (sources)
        sources->svg().storeDeferred();
}

void IconMap::forgetWindowIcon(Window window) {
    // Erases the note that this window has no picture, so that the next ownIcon reads the property
    // again. Resolutions need no change, as they never hold a window's own picture.
    withoutOwnIcon.erase(window);
    for (auto it = ownIcons.begin(); it != ownIcons.end();) {
        if (it->second.window == window) {
            // Windows of its class look it up again; items showing it keep it until then.
            owned[it->second.icon].windowOnly = true;
            it = ownIcons.erase(it);
        } else {
            ++it;
        }
    }
}

std::optional<DesktopEntry> IconMap::desktopEntry(const std::string &id) {
    if (!sources)
        return std::nullopt;
    return sources->entries().findById(id);
}

void IconMap::releaseReplacedIcons(const std::set<const Icon *> &inUse) {
    // The icons are gathered first because release erases from replacedIcons, which must not
    // happen while it is being walked.
    std::unordered_set<Icon *> dead;
    for (Icon *icon : replacedIcons)
        if (!inUse.count(icon))
            dead.insert(icon);
    release(dead);
}

void IconMap::releaseUnused(const std::set<const Icon *> &inUse) {
    std::unordered_set<Icon *> dead;
    for (const auto &entry : owned) {
        Icon *icon = entry.first;
        // With opening at 5, an icon stamped 5 stays even if no item shows it, while one stamped 4
        // that is not in use may go.
        if (inUse.count(icon) || icon->windowOpening == opening)
            continue;
        // An icon the configuration asked for goes only after it was replaced; a window-only one
        // goes as soon as it is unused.
        if (entry.second.windowOnly || replacedIcons.count(icon))
            dead.insert(icon);
    }
    release(dead);
    // What windows gone since were found to have is not kept for them.
    forgetResolutions([&](const WindowResolution &r) { return r.seen != opening; });
    for (auto it = withoutOwnIcon.begin(); it != withoutOwnIcon.end();)
        it = it->second == opening ? std::next(it) : withoutOwnIcon.erase(it);
    drawn.clear();
    // Must come last: the tests above compare with the count that the lookups since the previous
    // release were stamped with.
    ++opening;
}

template <class Predicate>
void IconMap::forgetResolutions(Predicate forget) {
    for (auto perClass = resolutions.begin(); perClass != resolutions.end();) {
        auto &byInstance = perClass->second;
        for (auto it = byInstance.begin(); it != byInstance.end();)
            it = forget(it->second) ? byInstance.erase(it) : std::next(it);
        // A class left without instances is removed too, so the outer map does not grow with each
        // class ever seen.
        perClass = byInstance.empty() ? resolutions.erase(perClass) : std::next(perClass);
    }
}

// Clears every map that may point at a dead icon before deleting it. A new member holding icon
// pointers must be cleared here and in freeIcons, or it would be left dangling. `dead` must be a
// separate set, not a member this function erases from.
void IconMap::release(const std::unordered_set<Icon *> &dead) {
    if (dead.empty())
        return;
    for (auto it = icons.begin(); it != icons.end();)
        it = dead.count(it->second) ? icons.erase(it) : std::next(it);
    for (auto it = byFile.begin(); it != byFile.end();)
        it = dead.count(it->second) ? byFile.erase(it) : std::next(it);
    // Resolutions holding null stay, as null is never among the dead icons.
    forgetResolutions([&](const WindowResolution &r) { return dead.count(r.icon) > 0; });
    for (auto it = ownIcons.begin(); it != ownIcons.end();)
        it = dead.count(it->second.icon) ? ownIcons.erase(it) : std::next(it);
    for (auto it = windowMissing.begin(); it != windowMissing.end();)
        it = dead.count(it->second) ? windowMissing.erase(it) : std::next(it);
    for (auto it = pending.begin(); it != pending.end();)
        it = dead.count(it->second.first) ? pending.erase(it) : std::next(it);
    for (Icon *icon : dead) {
        replacedIcons.erase(icon);
        owned.erase(icon);
        delete icon;
    }
}

// The theme belongs to the sources and is only remembered here. A change of iconTheme takes effect
// once clear or revalidate resets the pointer.
IconTheme *IconMap::theme() {
    if (!sources)
        return nullptr;
    if (!chosenTheme)
        chosenTheme = &sources->theme(iconTheme);
    return chosenTheme;
}

// The caller owns the surface returned. Any name that does not end in ".xpm" is read as PNG, so
// SVG files must be handled before coming here.
ArgbSurface *IconMap::decode(const std::string &file) {
    if (tolerant && brokenFiles.count(file))
        return nullptr;
    try {
        if (endsWithFolded(file, ".xpm"))
            return new XpmSurface(file);
        return new PngSurface(file);
    } catch (const char *message) {
        if (!tolerant)
            throw;
        // Remembering the file keeps a tolerant map from opening it and printing the message at
        // each lookup. Only clear forgets it again; revalidate does not.
        brokenFiles.insert(file);
        fprintf(stderr, "skipping icon file \"%s\": %s\n", file.c_str(), message);
        return nullptr;
    }
}

}  // namespace Rondure
