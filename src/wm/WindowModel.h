// The managed client windows as the menus read them, through one narrow interface.
#pragma once

#include "wm/WindowQuery.h"

#include <vector>

namespace Rondure {

// A child of the root window and its place there.
struct TopLevel {
    Window window = None;
    // As X has them: the outer corner, and the size inside the border.
    int x = 0, y = 0, width = 0, height = 0;
    int border = 0;
    // The client it holds is viewable: it and every window above it are mapped.
    bool viewable = false;
};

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
    // The focused window (_NET_ACTIVE_WINDOW); None when none is, or the
    // model does not know.
    virtual Window activeWindow();
    // The current desktop (_NET_CURRENT_DESKTOP) from 0; -1 when not told.
    virtual long currentDesktop();
    // The listed client that `topLevel`, a child of the root, holds: itself,
    // or the one in a window manager's frame; None when it holds none.
    // Asks for geometry in clients() first.
    virtual Window clientIn(Window topLevel);
    // The child of the root that holds the listed `client` (its frame, or
    // itself), with its place; window None when not known. Asks for
    // geometry in clients() first.
    virtual TopLevel topLevelOf(Window client);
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
    // Each asks the server.
    Window activeWindow() override;
    long currentDesktop() override;
    Window clientIn(Window topLevel) override;
    TopLevel topLevelOf(Window client) override;

private:
    Display *display;
    std::vector<WindowManager::WindowDetails> last;
};

}  // namespace Rondure
