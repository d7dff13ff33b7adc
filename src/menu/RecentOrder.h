// Ordering a menu's windows by their last activation, and finding the window one came from.
#pragma once

#include "menu/MenuItems.h"

#include <X11/X.h>

#include <vector>

namespace Rondure {

class MenuItem;

// `recentFirst` is the model's activation order (WindowModel::recentFirst).
// Configured items keep their order at the front; the items made for
// windows follow, the one with the most recent window first, and every
// item's windows are sorted the same way. Each item's cursor is set so that
// its next window is its most recent one, or, in the item that holds the
// most recent window of the menu, the one after that. While that item's
// cursor stays on the most recent window (ShowNext went there), its windows
// keep the order of the last call instead (MenuItem::cycle), so that
// repeated ShowNext goes around all of them.
void orderByRecency(MenuItems &items, const std::vector<Window> &recentFirst);

// The item holding the second most recent window the menu shows (the one
// active before the current one), its only window when it shows one, and
// null when it shows none. Sets *position to the item's index.
MenuItem *itemOfPreviousWindow(const MenuItems &items, const std::vector<Window> &recentFirst,
                               int *position);

}  // namespace Rondure
