// A connection of its own to the test's server, as the daemon's code has one.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace RondureTest {

class Connection {
public:
    // The display DISPLAY names (the test's private server).
    Connection() : display(XOpenDisplay(nullptr), XCloseDisplay) {
        if (!display)
            throw std::runtime_error("cannot open the test display");
    }
    Display *get() const { return display.get(); }
    operator Display *() const { return display.get(); }
    // Hands `model` (anything with handleEvent) every event the server has
    // sent this connection so far.
    template <typename Model> void deliverTo(Model &model) {
        XSync(get(), False);
        while (XPending(get())) {
            XEvent event;
            XNextEvent(get(), &event);
            model.handleEvent(event);
        }
    }

private:
    std::unique_ptr<Display, int (*)(Display *)> display;
};

}  // namespace RondureTest
