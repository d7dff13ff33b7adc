// The managed client windows as the menus read them, through one narrow interface.
#pragma once

#include "wm/Placement.h"
#include "wm/WindowQuery.h"

#include <vector>

namespace Rondure {

class WindowModel {
public:
    virtual ~WindowModel();

    // The managed windows in the window manager's order, with at least the
    // fields asked for; held by the model until the next call.
    virtual const std::vector<WindowManager::WindowDetails> &
    clients(const WindowManager::QueryFields &fields) = 0;
    // The managed windows, most recently active first, those never seen
    // active after them in the window manager's order. Empty from a model
    // that follows no activations.
    virtual std::vector<Window> recentFirst();
    // The window manager's frame of a viewable client in root coordinates,
    // border included; false from a model that does not follow frames.
    virtual bool frameOf(Window client, Rectangle &frame);
};

// Asks the server for the client list and every window's details at each call.
class QueriedWindows : public WindowModel {
public:
    explicit QueriedWindows(Display *display_) : display(display_) {}

    const std::vector<WindowManager::WindowDetails> &
    clients(const WindowManager::QueryFields &fields) override;
    // The windows of the last clients() call as the desktop orders them
    // now, as TrackedWindows does at its start: the active one, then from
    // the top of the stacking order down, then the rest as listed.
    std::vector<Window> recentFirst() override;

private:
    Display *display;
    std::vector<WindowManager::WindowDetails> last;
};

}  // namespace Rondure
