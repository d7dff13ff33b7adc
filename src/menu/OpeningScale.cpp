// Choosing an opening's scale factor from the configuration and the desktop.
#include "menu/OpeningScale.h"

#include "config/Settings.h"
#include "wm/DesktopScale.h"
#include "wm/Monitors.h"

#include <algorithm>

namespace Rondure {

double openingFactor(const Settings &settings, DesktopScale *scale, std::size_t monitorIndex) {
    switch (settings.scaleMode) {
    case Settings::ScaleMode::Fixed:
        // A fixed factor does not touch `scale`, so a null one makes no difference and each
        // monitor gets the same.
        return settings.scaleFactor;
    case Settings::ScaleMode::PerMonitor:
        return scale ? scale->monitor(monitorIndex) : 1.0;
    case Settings::ScaleMode::Auto:
        break;
    }
    return scale ? scale->desktop() : 1.0;
}

std::vector<double> factorsInUse(const Settings &settings, DesktopScale *scale,
                                 const Monitors *monitors) {
    std::vector<double> factors;
    // Without monitors only index 0 is asked; an empty list gives an empty result.
    const std::size_t count = monitors ? monitors->list().size() : 1;
    for (std::size_t i = 0; i < count; ++i) {
        const double factor = openingFactor(settings, scale, i);
        // Compared exactly: monitors at 1, 2 and 1 give 1 and 2, while a fixed factor gives a
        // single value.
        if (std::find(factors.begin(), factors.end(), factor) == factors.end())
            factors.push_back(factor);
    }
    return factors;
}

}  // namespace Rondure
