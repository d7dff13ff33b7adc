// Most recently active windows first: the order of a menu's window items and the window it turns to.
#include "menu/RecentOrder.h"

#include "menu/MenuItem.h"

#include <algorithm>
#include <unordered_map>

namespace Rondure {

namespace {

using Ranks = std::unordered_map<Window, size_t>;

// Rank 0 is the most recent window. Each window should appear once in the list, so that
// ranks.size(), which rankOf gives for an unknown window, lies past every known rank.
Ranks ranksOf(const std::vector<Window> &recentFirst) {
    Ranks ranks;
    ranks.reserve(recentFirst.size());
    for (size_t i = 0; i < recentFirst.size(); ++i)
        ranks.emplace(recentFirst[i], i);
    return ranks;
}

// Windows the model does not know go last, in the order they have.
size_t rankOf(const Ranks &ranks, unsigned long window) {
    auto found = ranks.find(window);
    return found == ranks.end() ? ranks.size() : found->second;
}

}  // namespace

void orderByRecency(MenuItems &items, const std::vector<Window> &recentFirst) {
    if (recentFirst.empty())
        return;
    const Ranks ranks = ranksOf(recentFirst);
    auto byRank = [&](const WindowInfo &a, const WindowInfo &b) {
        return rankOf(ranks, a.window) < rankOf(ranks, b.window);
    };
    // Each item's most recent window, before any cycle reorders its windows.
    std::unordered_map<const MenuItem *, size_t> newestOf;
    size_t newest = ranks.size();
    for (MenuItem *item : items) {
        std::stable_sort(item->windows.begin(), item->windows.end(), byRank);
        if (item->windows.empty())
            continue;
        newestOf[item] = rankOf(ranks, item->windows.front().window);
        newest = std::min(newest, newestOf[item]);
    }
    for (MenuItem *item : items) {
        if (item->windows.empty())
            continue;
        const unsigned long front = item->windows.front().window;
        if (newestOf[item] != newest) {
            // Its next window is its most recent one.
            item->currentWindow = item->windows.back().window;
        } else if (item->currentWindow == front && !item->cycle.empty()) {
            // The window ShowNext went to last is the active one: the walk
            // goes on in the order it began with, or every activation of its
            // own would bring back the window it came from. Windows new
            // since then come last, most recent first.
            std::unordered_map<unsigned long, size_t> place;
            for (size_t i = 0; i < item->cycle.size(); ++i)
                place.emplace(item->cycle[i], i);
            auto placeOf = [&](const WindowInfo &info) {
                auto found = place.find(info.window);
                return found == place.end() ? place.size() : found->second;
            };
            std::stable_sort(item->windows.begin(), item->windows.end(),
                             [&](const WindowInfo &a, const WindowInfo &b) {
                                 return placeOf(a) < placeOf(b);
                             });
        } else {
            // The active window: the next one is the one active before it.
            item->currentWindow = front;
        }
        item->cycle.clear();
        for (const WindowInfo &info : item->windows)
            item->cycle.push_back(info.window);
    }
    // Items without windows are gone by now, but for configured ones.
    auto madeForWindows = [](const MenuItem *item) { return !item->sticky && !item->windows.empty(); };
    std::vector<MenuItem *> order(items.begin(), items.end());
    std::stable_sort(order.begin(), order.end(), [&](const MenuItem *a, const MenuItem *b) {
        const bool aWindows = madeForWindows(a);
        const bool bWindows = madeForWindows(b);
        if (aWindows != bWindows)
            return bWindows;
        if (!aWindows)
            return false;
        return newestOf[a] < newestOf[b];
    });
    std::copy(order.begin(), order.end(), items.begin());
}

// Maps each shown window to its item and index, then walks the activation order, skipping windows
// this menu does not show. With recentFirst 3, 7, 1 and a menu showing 7 and 1, the second hit is
// 1, so its item is returned. Both hits may lie in the same item. *position is left untouched when
// null is returned.
MenuItem *itemOfPreviousWindow(const MenuItems &items, const std::vector<Window> &recentFirst,
                               int *position) {
    std::unordered_map<unsigned long, std::pair<MenuItem *, int>> owners;
    int index = 0;
    for (MenuItem *item : items) {
        for (const WindowInfo &info : item->windows)
            owners.emplace(info.window, std::make_pair(item, index));
        ++index;
    }
    const std::pair<MenuItem *, int> *found = nullptr;
    int seen = 0;
    for (Window window : recentFirst) {
        auto owner = owners.find(window);
        if (owner == owners.end())
            continue;
        // Set on the first hit too, so that a menu with a single known window still yields its
        // item. The pointer stays valid because owners no longer changes.
        found = &owner->second;
        if (++seen == 2)
            break;
    }
    if (!found)
        return nullptr;
    if (position)
        *position = found->second;
    return found->first;
}

}  // namespace Rondure
