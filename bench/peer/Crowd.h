// Many managed client windows from one light connection, for busy desktops.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace RondurePeer {

// `count` small top-level windows, window i with instance name
// instances[i % instances.size()], the same title, and a class of that name
// capitalised.
// They sit where the client puts them (USPosition), so the window manager
// does no placement search, and the connection selects no events, so the
// windows cost the server nothing once they are managed.
class Crowd {
public:
    Crowd(const std::string &display, int count, const std::vector<std::string> &instances);
    ~Crowd();
    Crowd(const Crowd &) = delete;
    Crowd &operator=(const Crowd &) = delete;

    const std::vector<Window> &windows() const { return ids; }

private:
    Display *connection = nullptr;
    std::vector<Window> ids;
};

}  // namespace RondurePeer
