// Anchors the menu window interface's vtable in the core library.
#include "core/MenuWindow.h"

namespace Rondure {

MenuWindow::~MenuWindow() {}

}  // namespace Rondure
