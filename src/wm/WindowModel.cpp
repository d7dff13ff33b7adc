// Client windows read from the server whenever a menu asks.
#include "wm/WindowModel.h"

#include "wm/ActivationHistory.h"

#include <X11/Xatom.h>

namespace Rondure {

// Gives the base model answers that mean nothing is known, and implements a model that asks the X
// server at each call. clients() replaces the list kept in last, and clientIn() and recentFirst()
// work from that list, so clients() has to run before them. The other queries go straight to the
// server. A frame is found by walking up the window tree from a client, and clientIn() repeats
// that walk for the listed windows until one ends at the wanted top level.
WindowModel::~WindowModel() {}

std::vector<Window> WindowModel::recentFirst() { return {}; }

Window WindowModel::activeWindow() { return None; }

long WindowModel::currentDesktop() { return -1; }

Window WindowModel::clientIn(Window) { return None; }

TopLevel WindowModel::topLevelOf(Window) { return TopLevel(); }

namespace {

// The parent of `window`; None when it is gone.
Window parentOf(Display *display, Window window) {
    Window root, parent = None, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return None;
    // Xlib allocates the child list although only the parent is wanted; it is null for a window
    // without children.
    if (children)
        XFree(children);
    return parent;
}

// A chain of windows longer than this is taken as broken.
const int deepest = 256;

}  // namespace

Window QueriedWindows::activeWindow() {
    WindowManager::Property<unsigned long> property(display, DefaultRootWindow(display));
    return property.fetch("_NET_ACTIVE_WINDOW", XA_WINDOW) && property.items > 0
               ? property.data[0]
               : None;
}

long QueriedWindows::currentDesktop() {
    WindowManager::Property<unsigned long> property(display, DefaultRootWindow(display));
    // The mask keeps the 32 bits of a CARDINAL: where long has 64 bits, 0xffffffff comes out as
    // 4294967295 and stays distinct from the -1 of a failed read.
    return property.fetch("_NET_CURRENT_DESKTOP", XA_CARDINAL) && property.items > 0
               ? long(property.data[0] & 0xffffffff)
               : -1;
}

Window QueriedWindows::clientIn(Window topLevel) {
    // A client that is gone resolves to None, so without the check a topLevel of None would match
    // it.
    for (const WindowManager::WindowDetails &window : last)
        if (topLevelOf(window.window).window == topLevel && topLevel != None)
            return window.window;
    return None;
}

TopLevel QueriedWindows::topLevelOf(Window client) {
    const Window root = DefaultRootWindow(display);
    TopLevel top;
    Window at = client;
    // For a client in frame F, the first step finds parent F, the second finds the root and
    // settles on F. Starting from the root itself ends at once, as its parent is None.
    for (int depth = 0; at != None && depth < deepest; ++depth) {
        Window parent = parentOf(display, at);
        if (parent == root) {
            top.window = at;
            break;
        }
        at = parent;
    }
    XWindowAttributes attributes;
    // The top level may vanish after the walk; a fresh TopLevel then keeps its id from being
    // returned without a place.
    if (top.window == None || !XGetWindowAttributes(display, top.window, &attributes))
        return TopLevel();
    top.x = attributes.x;
    top.y = attributes.y;
    top.width = attributes.width;
    top.height = attributes.height;
    top.border = attributes.border_width;
    XWindowAttributes own;
    top.viewable = XGetWindowAttributes(display, client, &own) && own.map_state == IsViewable;
    return top;
}

const std::vector<WindowManager::WindowDetails> &
QueriedWindows::clients(const WindowManager::QueryFields &fields) {
    last = WindowManager::queryWindows(display, WindowManager::getClientList(display), fields);
    return last;
}

std::vector<Window> QueriedWindows::recentFirst() {
    using WindowManager::Property;
    Window active = None;
    std::vector<Window> stacking;
    Property<unsigned long> property(display, DefaultRootWindow(display));
    if (property.fetch("_NET_ACTIVE_WINDOW", XA_WINDOW) && property.items > 0)
        active = property.data[0];
    if (property.fetch("_NET_CLIENT_LIST_STACKING", XA_WINDOW))
        stacking.assign(property.data, property.data + property.items);
    // The history lives for this call only, so earlier activations count just as far as the
    // stacking order shows them.
    ActivationHistory history;
    history.seed(stacking, active);
    std::vector<Window> listed;
    listed.reserve(last.size());
    for (const WindowManager::WindowDetails &window : last)
        listed.push_back(window.window);
    return history.order(listed);
}

}  // namespace Rondure
