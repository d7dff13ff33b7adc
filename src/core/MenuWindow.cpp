// Anchors the menu window interface's vtable in the core library, with its one default.
#include "core/MenuWindow.h"

namespace Rondure {

MenuWindow::~MenuWindow() {}

bool MenuWindow::moving() const {
    return true;
}

}  // namespace Rondure
