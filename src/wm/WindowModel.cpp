// Client windows read from the server whenever a menu asks.
#include "wm/WindowModel.h"

#include "wm/ActivationHistory.h"

#include <X11/Xatom.h>

namespace Rondure {

WindowModel::~WindowModel() {}

std::vector<Window> WindowModel::recentFirst() { return {}; }

bool WindowModel::frameOf(Window, Rectangle &) { return false; }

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
    ActivationHistory history;
    history.seed(stacking, active);
    std::vector<Window> listed;
    listed.reserve(last.size());
    for (const WindowManager::WindowDetails &window : last)
        listed.push_back(window.window);
    return history.order(listed);
}

}  // namespace Rondure
