// Keeping the order of activations, and ordering a client list by it.
#include "wm/ActivationHistory.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace Rondure {

void ActivationHistory::seed(const std::vector<Window> &stacking, Window active) {
    recent.clear();
    // Drops repeats, including the active window when it turns up again in `stacking`: {1, 2, 3}
    // with 2 active gives 2, 3, 1.
    std::unordered_set<Window> seen;
    if (active != None) {
        recent.push_back(active);
        seen.insert(active);
    }
    for (auto it = stacking.rbegin(); it != stacking.rend() && recent.size() < capacity; ++it)
        if (*it != None && seen.insert(*it).second)
            recent.push_back(*it);
}

void ActivationHistory::activated(Window window) {
    if (window == None)
        return;
    auto found = std::find(recent.begin(), recent.end(), window);
    if (found == recent.end()) {
        // At capacity the last entry, the one longest inactive, makes room, so the list never
        // grows beyond it.
        if (recent.size() >= capacity)
            recent.pop_back();
        recent.insert(recent.begin(), window);
    } else {
        // Brings the window to the front and shifts only those before it: 7 in {5, 6, 7, 8} gives
        // {7, 5, 6, 8}.
        std::rotate(recent.begin(), found, found + 1);
    }
}

void ActivationHistory::keepOnly(const std::vector<Window> &listed) {
    const std::unordered_set<Window> kept(listed.begin(), listed.end());
    // The survivors keep their order; an empty `listed` empties the history.
    recent.erase(std::remove_if(recent.begin(), recent.end(),
                                [&](Window window) { return !kept.count(window); }),
                 recent.end());
}

std::vector<Window> ActivationHistory::order(const std::vector<Window> &listed) const {
    // The flag tells whether a window is already in the result, so one listed twice comes out
    // once. With 3, 9, 1 as history, {1, 2, 3, 2} gives 3, 1, 2: 9 is not listed, and 2 was never
    // seen active.
    std::unordered_map<Window, bool> seen;
    seen.reserve(listed.size());
    for (Window window : listed)
        seen.emplace(window, false);
    std::vector<Window> result;
    result.reserve(listed.size());
    for (Window window : recent) {
        auto entry = seen.find(window);
        if (entry != seen.end() && !entry->second) {
            entry->second = true;
            result.push_back(window);
        }
    }
    for (Window window : listed) {
        bool &taken = seen[window];
        if (!taken) {
            taken = true;
            result.push_back(window);
        }
    }
    return result;
}

}  // namespace Rondure
