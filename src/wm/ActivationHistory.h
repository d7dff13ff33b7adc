// The order in which windows were last active, most recent first, as plain data.
#pragma once

#include <X11/X.h>

#include <cstddef>
#include <vector>

namespace Rondure {

class ActivationHistory {
public:
    // More distinct windows than this and the oldest are forgotten.
    static constexpr size_t capacity = 4096;

    // Starts over from what the desktop tells before any activation is
    // seen: `active` first, then `stacking` (bottom to top, as
    // _NET_CLIENT_LIST_STACKING lists them) from the top down.
    void seed(const std::vector<Window> &stacking, Window active);
    // `window` became active; None (no window active) changes nothing.
    void activated(Window window);
    // Forgets the windows that are not in `listed`.
    void keepOnly(const std::vector<Window> &listed);
    // The windows of `listed`: those seen active, most recent first, then
    // the others in the order of `listed`.
    std::vector<Window> order(const std::vector<Window> &listed) const;
    // Most recent first.
    const std::vector<Window> &windows() const { return recent; }

private:
    std::vector<Window> recent;
};

}  // namespace Rondure
