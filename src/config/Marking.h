// How strokes through the ring choose: the thresholds of the marking lines, as plain lengths and times.
#pragma once

namespace Rondure {

// What one "marking" line sets.
struct StrokeThresholds {
    int click = 15;   // pixels: a press let go within this is a click
    int stroke = 150; // pixels from its start before a pause or a turn commits
    int angle = 20;   // degrees: the least change of direction that is a turn
    int jitter = 10;  // pixels: motion within this of the last resting place is rest
    int pause = 100;  // milliseconds of rest that commit
};

// The one place the stroke lengths are read from; whatever scales lengths
// scales these.
struct MarkingThresholds : StrokeThresholds {
    int fixed = 0;  // pixels: a stroke this long commits at once; 0 is off
    int delay = 0;  // milliseconds of rest before the ring shows; 0 shows it at once
};

}  // namespace Rondure
