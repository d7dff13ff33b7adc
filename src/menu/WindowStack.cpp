// Cycling through the windows of one menu item.
#include "menu/WindowStack.h"

namespace Rondure {

// Walks an item's windows in list order, looking up the remembered window afresh on every call, so
// the cursor stays valid when the list is reordered or refilled.
unsigned long WindowStack::getNextWindow() {
    if (windows.empty())
        return 0;
    currentWindow = peekNextWindow();
    return currentWindow;
}

unsigned long WindowStack::peekNextWindow() const {
    if (windows.empty())
        return 0;
    size_t i = 0;
    while (i < windows.size() && windows[i].window != currentWindow)
        ++i;
    // With windows 5, 7, 9, both the last one, 9, and a cursor not in the list lead to 5.
    if (i >= windows.size() || i + 1 == windows.size())
        return windows.front().window;
    return windows[i + 1].window;
}

unsigned long WindowStack::getPreviousWindow() {
    if (windows.empty())
        return 0;
    if (windows.front().window == currentWindow) {
        currentWindow = windows.back().window;
        return currentWindow;
    }
    // The front was ruled out above, so windows[i - 1] exists.
    size_t i = 1;
    while (i < windows.size() && windows[i].window != currentWindow)
        ++i;
    currentWindow = i < windows.size() ? windows[i - 1].window : windows.back().window;
    return currentWindow;
}

}  // namespace Rondure
