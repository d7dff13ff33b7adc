// Client windows read from the server whenever a menu asks.
#include "wm/WindowModel.h"

namespace Rondure {

WindowModel::~WindowModel() {}

std::vector<Window> WindowModel::recentFirst() { return {}; }

const std::vector<WindowManager::WindowDetails> &
QueriedWindows::clients(const WindowManager::QueryFields &fields) {
    last = WindowManager::queryWindows(display, WindowManager::getClientList(display), fields);
    return last;
}

}  // namespace Rondure
