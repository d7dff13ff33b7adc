// Client windows read from the server whenever a menu asks.
#include "wm/WindowModel.h"

namespace Rondure {

WindowModel::~WindowModel() {}

std::vector<Window> WindowModel::recentFirst() { return {}; }

std::vector<WindowManager::WindowDetails>
QueriedWindows::clients(const WindowManager::QueryFields &fields) {
    return WindowManager::queryWindows(display, WindowManager::getClientList(display), fields);
}

}  // namespace Rondure
