// The item list of one configured menu with the flags its block sets.
#pragma once

#include <list>
#include <string>

namespace Rondure {

class IconMap;
class MenuItem;

// Holds the items but does not delete them: the MenuStore that owns the
// lists does, when it is destroyed.
class MenuItems : public std::list<MenuItem *> {
public:
    virtual ~MenuItems() {}

    // Windows whose icon matches no item get items of their own.
    bool includeWindows = false;
    // Every window gets an item of its own (implies includeWindows).
    bool oneItemPerWindow = false;
    // The ring of one application's windows that a "group" line folds out
    // of menu `groupOf`: the windows whose application is `groupKey`.
    std::string groupOf;
    std::string groupKey;
    // The map its items' icons were looked up in at the last build (one
    // per scale); null before the first.
    const IconMap *iconsFrom = nullptr;
};

}  // namespace Rondure
