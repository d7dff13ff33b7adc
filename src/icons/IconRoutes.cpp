// Icon lookups resolved: the routes of a launcher, a name and a window, and
// which files each would use, in order, before anything is made.
#include "icons/IconMap.h"

#include "base/Strings.h"
#include "icons/DesktopEntries.h"
#include "icons/IconLocator.h"
#include "icons/IconSources.h"
#include "icons/SvgRenderer.h"

#include <algorithm>

namespace Rondure {

// Builds an IconLookup for a launcher name or a new window without making an icon. A lookup ends
// either with an icon recorded earlier or with a list of routes, whose choices stand in order of
// preference. The helpers that return bool append to the caller's routes and give true once an
// icon made earlier settles the search; false tells the caller to go on, whether or not candidates
// were added. firstSvgFiles reads finished lookups to tell which SVG files a make would want
// first.
bool IconMap::answer(std::vector<Route> &routes, Icon *icon) {
    Route route;
    route.choices.push_back(Choice{Choice::Kind::made, icon, {}, {}});
    routes.push_back(std::move(route));
    return true;
}

Icon *IconMap::recordedFor(const std::string &name, bool forWindow) const {
    auto known = icons.find(name);
    // For a window, a launcher's missing icon is no answer yet: the window
    // may have a picture further down, and joins that launcher only if not.
    if (known == icons.end() || (forWindow && known->second->kind != Icon::Kind::file))
        return nullptr;
    return known->second;
}

// True when a made icon ended the search, so the caller must add nothing after it. False when a
// route of candidates was added, even one without a file.
bool IconMap::resolveNamed(std::vector<Route> &routes, const std::string &name, bool forWindow,
                           bool withTheme) {
    if (Icon *known = recordedFor(name, forWindow))
        return answer(routes, known);
    addNameRoute(routes, name, forWindow, withTheme);
    return false;
}

void IconMap::addNameRoute(std::vector<Route> &routes, const std::string &name, bool forWindow,
                           bool withTheme) {
    // An icon made for the name since (by a lookup made before this one)
    // answers at the make.
    Route &route = routes.emplace_back();
    route.name = name;
    route.named = true;
    route.fileOnly = forWindow;
    // Files from the directories of paths go in before the theme's, so they win over it. Without
    // withTheme, theme() is not even asked for.
    IconLocator locator(paths, withTheme ? theme() : nullptr, lookupSize, lookupScale);
    for (IconCandidate &file : locator.inDirectories(name))
        route.choices.push_back(Choice{Choice::Kind::file, nullptr, {}, std::move(file)});
    if (withTheme)
        if (std::optional<IconCandidate> themed = locator.inTheme(name))
            route.choices.push_back(Choice{Choice::Kind::file, nullptr, {}, std::move(*themed)});
}

bool IconMap::resolveTarget(std::vector<Route> &routes, const std::string &target) {
    if (target.empty())
        return false;
    // Aliases are followed one step: with a to b and b to c, target a looks up b, not c.
    auto alias = nameAliases.find(target);
    return resolveNamed(routes, alias == nameAliases.end() ? target : alias->second, true, true);
}

bool IconMap::resolveEntry(Route &route, const DesktopEntry &entry) {
    if (entry.icon.empty())
        return false;
    // A launcher of that name found it already: the same name is the same
    // picture, whichever route found it.
    if (entry.icon[0] != '/') {
        auto known = icons.find(entry.icon);
        if (known != icons.end() && known->second->kind == Icon::Kind::file) {
            route.choices.push_back(Choice{Choice::Kind::made, known->second, {}, {}});
            return true;
        }
        // Goes in ahead of the file found below. An absolute path skips this choice, since it is
        // not a name to look up in icons.
        route.choices.push_back(Choice{Choice::Kind::recordedFile, nullptr, entry.icon, {}});
    }
    if (std::optional<IconCandidate> file = IconLocator(paths, theme(), lookupSize, lookupScale).forEntry(entry))
        route.choices.push_back(Choice{Choice::Kind::file, nullptr, {}, std::move(*file)});
    return false;
}

// The lookup keeps a pointer to name, not a copy, so the caller's string must outlive it.
IconLookup IconMap::resolveName(const std::string &name) {
    IconLookup lookup;
    auto alias = nameAliases.find(name);
    const std::string &target = alias == nameAliases.end() ? name : alias->second;
    // The assignment is meant: found is both the test and the result. With forWindow false, a
    // recorded missing icon counts too, so a name that failed once is not searched for again.
    if ((lookup.found = recordedFor(target, false)))
        return lookup;
    addNameRoute(lookup.routes, target, false, true);
    // A launcher named like windows that have no icon joins them.
    lookup.name = &name;
    return lookup;
}

IconLookup IconMap::resolveLauncher(const std::string &name) {
    // Without sources there are no desktop entries to ask, so a .desktop name is then looked up
    // like a plain one.
    if (!sources || !endsWithFolded(name, ".desktop")) {
        if (name.empty())
            return IconLookup();
        return resolveName(name);
    }
    IconLookup lookup;
    if ((lookup.found = recordedFor(name, false)))
        return lookup;
    Route route;
    route.name = name;
    route.named = true;
    route.keepRecorded = true;
    if (std::optional<DesktopEntry> entry = sources->entries().findById(name))
        resolveEntry(route, *entry);
    // Added even when no entry has this id; the route then carries the name and no choices.
    lookup.routes.push_back(std::move(route));
    return lookup;
}

IconLookup IconMap::resolveNewWindow(Display *display, Window window, const std::string &instance,
                                     const std::string &windowClass, const std::string &title) {
    IconLookup lookup(display, window, instance, windowClass, nullptr);
    // The first pattern that matches the title decides. Later ones are not tried even when its
    // target is empty or has no icon made, and the class alias follows.
    for (const auto &alias : titleAliases) {
        if (wildcardMatch(title.c_str(), alias.first.c_str(), false)) {
            if (resolveTarget(lookup.routes, alias.second))
                return lookup;
            break;
        }
    }
    auto alias = classAliases.find(windowClass);
    if (alias != classAliases.end() && resolveTarget(lookup.routes, alias->second))
        return lookup;
    // Index of the first route that comes from the window's own names: 2 when the title and class
    // aliases added one each, 0 when neither did.
    lookup.filesFrom = unsigned(lookup.routes.size());
    lookup.resolution = knownResolution(instance, windowClass);
    // A resolution known for this instance and class spares the search through entries and theme.
    if (!lookup.resolution)
        resolveWindowFiles(lookup.routes, instance, windowClass);
    return lookup;
}

void IconMap::resolveWindowFiles(std::vector<Route> &routes, const std::string &instance,
                                 const std::string &windowClass) {
    if (!instance.empty()) {
        auto alias = nameAliases.find(instance);
        if (resolveNamed(routes, alias == nameAliases.end() ? instance : alias->second, true, false))
            return;
    }
    if (!sources)
        return;
    Route further;
    bool answered = false;
    if (std::optional<DesktopEntry> entry = sources->entries().findByWindow(windowClass, instance))
        answered = resolveEntry(further, *entry);
    IconLocator locator(paths, theme(), lookupSize, lookupScale);
    std::vector<std::string> tried;
    // Exact spelling before lower case, instance before class. Instance "xterm" with class "XTerm"
    // gives xterm, xterm, XTerm, xterm, of which tried lets through xterm and XTerm.
    for (const std::string &name : {instance, asciiLower(instance), windowClass, asciiLower(windowClass)}) {
        if (answered)
            break;
        if (name.empty() || std::find(tried.begin(), tried.end(), name) != tried.end())
            continue;
        tried.push_back(name);
        auto known = icons.find(name);
        if (known != icons.end() && known->second->kind == Icon::Kind::file) {
            // Ends the list, but the choices gathered before it stay ahead of it.
            further.choices.push_back(Choice{Choice::Kind::made, known->second, {}, {}});
            answered = true;
            break;
        }
        further.choices.push_back(Choice{Choice::Kind::recordedFile, nullptr, name, {}});
        if (std::optional<IconCandidate> themed = locator.inTheme(name))
            further.choices.push_back(Choice{Choice::Kind::file, nullptr, {}, std::move(*themed)});
    }
    routes.push_back(std::move(further));
}

std::vector<SvgRequest> IconMap::firstSvgFiles(const std::vector<IconLookup> &lookups) const {
    // Nothing was made since the lookups were resolved: a make tries the
    // first file not made yet, unless an icon made before answers first.
    auto firstFile = [&](const IconLookup &lookup) -> const IconCandidate * {
        for (const Route &route : lookup.routes)
            for (const Choice &choice : route.choices) {
                if (choice.kind == Choice::Kind::made)
                    return nullptr;
                // Choices of kind recordedFile are passed over: they carry a name, not a file that
                // could be drawn ahead.
                if (choice.kind == Choice::Kind::file && !byFile.count(choice.file.file))
                    return &choice.file;
            }
        return nullptr;
    };
    std::vector<SvgRequest> requests;
    if (!sources)
        return requests;
    for (const IconLookup &lookup : lookups) {
        // One request at most for a lookup, but two lookups that start with the same file give it
        // twice.
        const IconCandidate *first = lookup.found ? nullptr : firstFile(lookup);
        if (first && endsWithFolded(first->file, ".svg"))
            requests.push_back(SvgRequest{first->file, lookupSize});
    }
    return requests;
}

}  // namespace Rondure
