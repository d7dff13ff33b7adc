// One icon lookup resolved before anything is made: which files it would
// use, in order, as plain data that IconMap::make then turns into an icon.
#pragma once

#include "icons/IconLocator.h"

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace Rondure {

class Icon;

// What the routes that end at a file found for windows of one class and
// instance name (null when nothing), and the opening that last asked.
struct WindowResolution {
    Icon *icon = nullptr;
    unsigned long seen = 0;
};

// Made by the IconMap's resolve calls and read only by its make and draw
// calls, in the same batch: releasing or forgetting icons in between makes
// a lookup stale. A lookup refers to the names it was given, which must live
// until it is made.
class IconLookup {
public:
    IconLookup() = default;

    // Whether an icon the map holds answers it, whatever is made before it:
    // it needs nothing drawn, and its make may come at any time.
    bool settled() const { return found ? !windowClass : resolution && resolution->icon && routes.empty(); }

private:
    friend class IconMap;

    IconLookup(Display *display_, Window window_, const std::string &instance, const std::string &windowClass_,
               WindowResolution *known)
        : name(&instance), windowClass(&windowClass_), resolution(known), display(display_), window(window_) {}

    // One way to an icon.
    struct Choice {
        enum class Kind : unsigned char {
            made,            // `icon`, which the map held when the lookup was resolved
            recorded,        // the icon recorded under `name` by the time of the make
            recordedFile,    // the same, only when it was made from a file
            file,            // an icon of `file`
        };
        Kind kind;
        Icon *icon = nullptr;
        std::string name;
        IconCandidate file;
    };
    // A route of a `named` lookup answers with the icon recorded under
    // `name` by the time of the make (with `fileOnly`, one made from a file)
    // and records there what its choices give, replacing what was there, or
    // with `keepRecorded` only where nothing was. Its choices are tried in
    // order.
    struct Route {
        std::vector<Choice> choices;
        std::string name;
        bool named = false;
        bool fileOnly = false;
        bool keepRecorded = false;
    };
    bool forWindow() const { return windowClass != nullptr; }

    // A launcher's lookup: the routes, then the missing icon that windows of
    // `name` share, if they have one.
    //
    // A window's (it has a class): the routes of its title pattern and class
    // alias, then its files (the kept resolution, else the routes from
    // `filesFrom` on, whose outcome is then kept), its own picture, and the
    // missing icon of its instance `name`.
    Icon *found = nullptr;
    std::vector<Route> routes;
    const std::string *name = nullptr;
    const std::string *windowClass = nullptr;
    WindowResolution *resolution = nullptr;  // kept when it was resolved
    Display *display = nullptr;
    Window window = 0;
    unsigned filesFrom = 0;
};

}  // namespace Rondure
