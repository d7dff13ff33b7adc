// Directives for strokes through the ring: "marking", "marking-fixed" and "marking-delay".
#include "config/Directives.h"

namespace Rondure {

namespace {

// Small enough for an int of 32 bits, so the cast in threshold() loses nothing.
const long largestThreshold = 999999999;

// One non-negative integer; anything else stops the load with `invalid`.
int threshold(const std::string &text, const char *invalid, Settings &settings,
              const Settings::LoadState &state) {
    long value = 0;
    need(decimal(text, largestThreshold, value), invalid, settings, state);
    return int(value);
}

}  // namespace

// The number of words tells the forms apart: one for "on" or "off", two for "keys" with "on" or
// "off", five for the thresholds. Anything else, such as "marking 15", fails the check for five.
void markingDirective(MenuOptions &options, Settings &settings,
                      const Settings::Arguments &arguments, Settings::LoadState &state) {
    const size_t n = count(arguments);
    // "on" undoes an "off" of the main file inside one menu block.
    if (n == 1 && (arguments[1] == "off" || arguments[1] == "on")) {
        options.strokes.set(arguments[1] == "on");
        return;
    }
    if (n == 2 && arguments[1] == "keys" && (arguments[2] == "off" || arguments[2] == "on")) {
        options.keyStrokes.set(arguments[2] == "on");
        return;
    }
    need(n == 5, "insufficient arguments to marking directive", settings, state);
    const char *invalid = "invalid marking threshold";
    // Filled completely before it is stored, and stored as one option. A menu block with its own
    // thresholds therefore replaces all five and inherits none of them singly.
    StrokeThresholds limits;
    limits.click = threshold(arguments[1], invalid, settings, state);
    limits.stroke = threshold(arguments[2], invalid, settings, state);
    limits.angle = threshold(arguments[3], invalid, settings, state);
    limits.jitter = threshold(arguments[4], invalid, settings, state);
    limits.pause = threshold(arguments[5], invalid, settings, state);
    options.strokeThresholds.set(limits);
}

void markingFixedDirective(MenuOptions &options, Settings &settings,
                           const Settings::Arguments &arguments, Settings::LoadState &state) {
    need(count(arguments) == 1, "insufficient arguments to marking-fixed directive", settings,
         state);
    // An option apart from the five thresholds, so neither line resets the other;
    // MenuOptions::marking() brings them together.
    options.fixedStroke.set(
        threshold(arguments[1], "invalid marking-fixed threshold", settings, state));
}

void markingDelayDirective(MenuOptions &options, Settings &settings,
                           const Settings::Arguments &arguments, Settings::LoadState &state) {
    need(count(arguments) == 1, "insufficient arguments to marking-delay directive", settings,
         state);
    // A written 0 counts as set: "marking-delay 0" in a block wins over a delay of 300 in the main
    // file.
    options.markingDelay.set(
        threshold(arguments[1], "invalid marking-delay threshold", settings, state));
}

}  // namespace Rondure
