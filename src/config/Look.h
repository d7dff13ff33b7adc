// The configuration's lengths multiplied by one scale factor: what an
// opening at that factor draws with.
#pragma once

#include "config/Marking.h"
#include "text/Text.h"

namespace Rondure {

class Settings;

// Every length the ring is drawn with. At factor 1 each is the setting as
// written, so that the ring's pixels stay what they were.
struct Look {
    double factor = 1.0;
    int width = 0;   // of the menu window
    int height = 0;
    // Its size multiplied; its points taken at `fontDpi`, so that Xft.dpi,
    // which the factor already holds, is not counted a second time.
    Text::Font font;
    int cartoucheRadius = 0;  // even, as the directive keeps it
    int hintSize = 0;
    int outlineWidth = 0;

    // A menu's stroke thresholds at this factor: the lengths multiplied,
    // the angle and the times as they are.
    MarkingThresholds marking(const MarkingThresholds &thresholds) const;

    // `fontDpi`: what the screen reports (0: as Xft finds it).
    static Look of(const Settings &settings, double factor, double fontDpi);
    // length × factor, truncated toward zero, within the int range.
    static int scaled(int length, double factor);
};

}  // namespace Rondure
