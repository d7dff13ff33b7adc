// Narrowing the ring to the items whose titles hold what the user typed.
#pragma once

#include "menu/WindowStack.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace Rondure {

class MenuItem;

// Case does not count. A configured item (a launcher, a sub menu) matches
// by its own title or by the title of one of its windows, an item made for
// windows by the titles of its windows. An item that matches only through
// some of its windows holds only those while the filter runs, so that its
// next window, and what ShowNext goes to, is one that matches.
class ItemFilter {
public:
    // The title of every window, by id.
    using Titles = std::unordered_map<unsigned long, std::string>;

    // Starts with nothing typed: every item of `items` (the ring, in its
    // order) is shown. The items must live until end().
    void start(const std::vector<MenuItem *> &items, const Titles &titles);
    // Gives every item its windows back and forgets the items.
    void end();
    bool active() const { return running; }
    const std::string &text() const { return typed; }

    // Appends UTF-8 text and narrows anew.
    void type(const std::string &text);
    // Drops the last character typed and widens; false when nothing was typed.
    bool erase();
    // The items that match, in the order they were given.
    const std::vector<MenuItem *> &shown() const { return matching; }

private:
    struct Entry {
        MenuItem *item;
        std::string title;  // folded; empty for items made for windows
        std::vector<WindowInfo> windows;
        std::vector<std::string> windowTitles;  // folded, one per window
    };
    void narrow();

    bool running = false;
    std::string typed;
    std::vector<Entry> entries;
    std::vector<MenuItem *> matching;
};

}  // namespace Rondure
