// Scaling the configuration's lengths by a factor.
#include "config/Look.h"

#include "config/Settings.h"

#include <climits>
#include <cmath>

namespace Rondure {

// 15 at factor 1.5 is 22.5 and gives 22; -15 gives -22.
int Look::scaled(int length, double factor) {
    if (factor == 1.0)
        return length;
    const long double product = static_cast<long double>(length) * factor;
    // An infinite or NaN product has no usable length and becomes 0.
    if (!std::isfinite(product))
        return 0;
    // Limited before the cast, because converting a floating value outside the int range is
    // undefined.
    if (product >= INT_MAX)
        return INT_MAX;
    if (product <= INT_MIN)
        return INT_MIN;
    return static_cast<int>(product);
}

MarkingThresholds Look::marking(const MarkingThresholds &thresholds) const {
    // Starting from a full copy carries over the angle, the pause and the delay, which do not
    // scale.
    MarkingThresholds result = thresholds;
    result.click = scaled(thresholds.click, factor);
    result.stroke = scaled(thresholds.stroke, factor);
    result.jitter = scaled(thresholds.jitter, factor);
    result.fixed = scaled(thresholds.fixed, factor);
    return result;
}

Look Look::of(const Settings &settings, double factor, double fontDpi) {
    Look look;
    look.factor = factor;
    look.width = scaled(settings.width, factor);
    look.height = scaled(settings.height, factor);
    look.font = settings.font;
    look.font.size = settings.font.size * factor;
    look.font.dpi = fontDpi;
    // Clearing the lowest bit rounds down to even: 4 at factor 1.3 gives 5, then 4.
    look.cartoucheRadius = scaled(settings.cartoucheRadius, factor) & ~1;
    look.hintSize = scaled(settings.hintSize, factor);
    look.outlineWidth = scaled(settings.outlineWidth, factor);
    return look;
}

}  // namespace Rondure
