// The digits that hints draw on the items: a round plate with a digit, 0 to 9.
#pragma once

#include "imaging/ArgbSurface.h"

#include <X11/Xlib.h>

#include <array>
#include <map>
#include <memory>

namespace Rondure {

class Settings;

// In the title's colours: the plate's colour, the font's colour and family.
class HintBadges {
public:
    // Both must outlive the badges.
    HintBadges(Display *display, const Settings &settings);
    ~HintBadges();

    // The badge of `digit` (0 to 9), `size` pixels square, drawn at the
    // first ask for that size (one round trip) and kept; null when the font
    // cannot be had, which is told once on standard error.
    const ArgbSurface *badge(int digit, int size);

private:
    using Digits = std::array<std::unique_ptr<ArgbSurface>, 10>;
    void make(int size, Digits &badges);

    Display *display;
    const Settings &settings;
    bool failed = false;
    // By size: each scale draws its own.
    std::map<int, Digits> sizes;
};

}  // namespace Rondure
