// Anchors the menu window interface's vtable in the core library, with its defaults.
#include "core/MenuWindow.h"

namespace Rondure {

MenuWindow::~MenuWindow() {}

// The key and modifiers are dropped, so a window that acts on their release must override this.
bool MenuWindow::showUntilRelease(const std::string &menuName, unsigned int, unsigned int) {
    return show(menuName, true);
}

// Here false tells show() that no key opened the menu; position and button are dropped.
bool MenuWindow::showAt(const std::string &menuName, int, int, unsigned int) {
    return show(menuName, false);
}

bool MenuWindow::moving() const {
    return true;
}

void MenuWindow::usePointer(const Hotspot &) {}

bool MenuWindow::preview(const std::string &, MenuItems &) { return false; }
// The argument stays unset, so it may be read only after true.
bool MenuWindow::deadline(std::chrono::steady_clock::time_point &) const {
    return false;
}

bool MenuWindow::expire() {
    return true;
}

bool MenuWindow::typesText(const XEvent &) { return false; }

void MenuWindow::picturesArrived() {}

}  // namespace Rondure
