// Placeholder pie-menu window: reports that menus cannot be shown yet.
#include "window/PieMenuWindow.h"

#include <cstdio>

namespace Rondure {

PieMenuWindow::PieMenuWindow(Application *app_) : app(app_) {}

PieMenuWindow::~PieMenuWindow() {}

bool PieMenuWindow::show(const std::string &menuName, bool) {
    std::fprintf(stderr, "cannot show menus yet (asked for menu \"%s\")\n", menuName.c_str());
    return false;
}

bool PieMenuWindow::processEvent(XEvent &) { return false; }

void PieMenuWindow::update() {}

}  // namespace Rondure
