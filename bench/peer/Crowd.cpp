// Creating, mapping and waiting for the crowd's windows to be managed.
#include "Crowd.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <unordered_set>

#include "ClientWindow.h"
#include "Wait.h"

namespace RondurePeer {

// Fills a desktop with small client windows over one X connection and returns only once the window
// manager lists them all. The constructor gives each window its name, class and placement hints
// before mapping it, then polls the manager's client list for the ids it kept. The windows belong
// to the connection, so closing it in the destructor removes them.
Crowd::Crowd(const std::string &display, int count, const std::vector<std::string> &instances) {
    // The list's size is the divisor that picks each window's name below, so it must not be zero.
    if (instances.empty())
        throw std::runtime_error("a crowd needs at least one instance name");
    connection = XOpenDisplay(display.c_str());
    if (!connection)
        throw std::runtime_error("the crowd cannot open " + display);
    Window root = DefaultRootWindow(connection);
    Atom netName = XInternAtom(connection, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(connection, "UTF8_STRING", False);
    for (int i = 0; i < count; ++i) {
        int x = (i * 37) % 960, y = (i * 23) % 700;
        XSetWindowAttributes attributes{};
        // Each colour byte grows by its own step without carrying into the next: i = 39 gives
        // 0x678EB5, and i = 40 is back at 0x404040.
        attributes.background_pixel = 0x404040 + 0x010203 * unsigned(i % 40);
        Window w = XCreateWindow(connection, root, x, y, 48, 36, 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWBackPixel, &attributes);
        std::string instance = instances[size_t(i) % instances.size()];
        // Gnome-Pie finds a window's icon by its title, rondure by its
        // instance: one name serves both.
        std::string title = instance;
        XStoreName(connection, w, title.c_str());
        XChangeProperty(connection, w, netName, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(title.data()), int(title.size()));
        std::string className = instance;
        className[0] = char(std::toupper(static_cast<unsigned char>(className[0])));
        XClassHint hint{instance.data(), className.data()};
        XSetClassHint(connection, w, &hint);
        XSizeHints size{};
        size.flags = USPosition | USSize;
        size.x = x;
        size.y = y;
        size.width = 48;
        size.height = 36;
        XSetWMNormalHints(connection, w, &size);
        XMapWindow(connection, w);
        ids.push_back(w);
    }
    XSync(connection, False);
    // Only the crowd's own ids are counted, so other clients in the list do not matter; a count of
    // 0 passes at once.
    std::unordered_set<Window> wanted(ids.begin(), ids.end());
    bool managed = RondureTest::waitFor([&] {
        auto listed = RondureTest::clientList(connection);
        size_t found = size_t(std::count_if(listed.begin(), listed.end(),
                                            [&](Window w) { return wanted.count(w) > 0; }));
        return found == wanted.size();
    }, 60.0, 20000);
    if (!managed) {
        // A constructor that throws gets no destructor call, so the connection must be closed
        // here.
        XCloseDisplay(connection);
        throw std::runtime_error("the window manager did not take all " + std::to_string(count) +
                                 " windows");
    }
}

Crowd::~Crowd() {
    if (connection)
        XCloseDisplay(connection);
}

}  // namespace RondurePeer
