// Strokes through the ring as a small state machine: when a held button or
// held modifiers commit, and from where the direction is measured.
#pragma once

#include "config/Marking.h"

#include <chrono>

namespace Rondure {

// Idle until begin(); then Pressed while the pointer stays within the click
// distance of where the level's stroke began, Stroking beyond it, and
// Committed after a pause, a turn or the fixed length, until the window
// either goes down a level (descend) or ends the gesture. Each call is one
// input event or the one timer; nothing here knows of X or of the ring, so
// which item a direction points to is the ring's to say. Positions are root
// pixels.
class MarkingGesture {
public:
    using Clock = std::chrono::steady_clock;

    enum class State { Idle, Pressed, Stroking, Committed };

    struct Point {
        int x = 0;
        int y = 0;
    };

    // What an event or the timer means to the window.
    struct Outcome {
        enum Kind {
            Nothing,
            Show,     // rested for the display delay: show the ring at start()
            Commit,   // paused, turned or reached the fixed length; Committed now
            Release,  // let go while stroking: act in `direction`, then Idle
            Click,    // let go within the click distance: Idle
        };
        Kind kind = Nothing;
        // Where the commit happened (Commit), or where it was let go.
        Point at;
        // From the level's start to `at`.
        int dx = 0;
        int dy = 0;
    };

    // A stroke starts at `at` with these thresholds; `shown`: the ring is on
    // the screen already, so the display delay does not apply.
    void begin(Point at, Clock::time_point now, const MarkingThresholds &thresholds, bool shown);
    Outcome motion(Point at, Clock::time_point now);
    // The button or the last modifier went up at `at`.
    Outcome release(Point at, Clock::time_point now);
    // The timer: its deadline passed, or a time after it.
    Outcome expire(Clock::time_point now);
    // After a Commit into a sub menu: the next level's stroke starts at the
    // commit point, with that menu's thresholds; the pointer is at `pointer`.
    void descend(Point start, Point pointer, Clock::time_point now,
                 const MarkingThresholds &thresholds);
    // Cancelled, or done: Idle.
    void end() { current = State::Idle; }
    // The window showed the ring by itself (a click while it was hidden).
    void markShown() { visible = true; }

    // When the timer must fire next; false while nothing waits for time (no
    // stroke, or resting with both the pause and the display behind it).
    bool deadline(Clock::time_point &due) const;

    State state() const { return current; }
    bool active() const { return current == State::Pressed || current == State::Stroking; }
    // Where the current level's stroke began.
    Point start() const { return origin; }
    bool shown() const { return visible; }

private:
    Outcome commitAt(Point at);
    bool pauseDue(Clock::time_point &due) const;

    State current = State::Idle;
    MarkingThresholds limits;
    Point origin;
    // The last place where the pointer came to rest, moving no more than the
    // jitter since, and when it got there; the last position seen.
    Point resting;
    Clock::time_point restingSince;
    Point pointer;
    bool visible = true;
};

}  // namespace Rondure
