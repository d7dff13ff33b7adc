// The stroke's states and thresholds: click distance, minimum stroke, turns, rest and the fixed length.
#include "menu/MarkingGesture.h"

#include <cmath>

namespace Rondure {

namespace {

using Point = MarkingGesture::Point;

long long squaredDistance(Point a, Point b) {
    const long long dx = (long long)a.x - b.x;
    const long long dy = (long long)a.y - b.y;
    return dx * dx + dy * dy;
}

bool fartherThan(Point a, Point b, int distance) {
    return squaredDistance(a, b) > (long long)distance * distance;
}

bool atLeast(Point a, Point b, int distance) {
    return squaredDistance(a, b) >= (long long)distance * distance;
}

// The change of direction from the way a to b onto the way b to c, in
// degrees from 0 to 180.
double turnAt(Point a, Point b, Point c) {
    const double ux = double(b.x) - a.x, uy = double(b.y) - a.y;
    const double vx = double(c.x) - b.x, vy = double(c.y) - b.y;
    return std::fabs(std::atan2(ux * vy - uy * vx, ux * vx + uy * vy)) * 180.0 / M_PI;
}

}  // namespace

void MarkingGesture::begin(Point at, Clock::time_point now, const MarkingThresholds &thresholds,
                           bool shown) {
    limits = thresholds;
    origin = resting = pointer = at;
    restingSince = now;
    visible = shown || limits.delay == 0;
    current = State::Pressed;
}

MarkingGesture::Outcome MarkingGesture::motion(Point at, Clock::time_point now) {
    if (!active())
        return {};
    pointer = at;
    if (current == State::Pressed && fartherThan(at, origin, limits.click))
        current = State::Stroking;
    if (fartherThan(at, resting, limits.jitter)) {
        // The corner is where it last rested; the stroke up to there must be
        // long enough, and a stroke that never left its start has no way.
        const bool turned = current == State::Stroking &&
                            (resting.x != origin.x || resting.y != origin.y) &&
                            atLeast(resting, origin, limits.stroke) &&
                            turnAt(origin, resting, at) >= limits.angle;
        if (turned)
            return commitAt(resting);
        resting = at;
        restingSince = now;
    }
    if (limits.fixed > 0 && current == State::Stroking && atLeast(at, origin, limits.fixed))
        return commitAt(at);
    return {};
}

MarkingGesture::Outcome MarkingGesture::release(Point at, Clock::time_point) {
    if (!active())
        return {};
    pointer = at;
    const bool click = current == State::Pressed && !fartherThan(at, origin, limits.click);
    current = State::Idle;
    Outcome outcome{click ? Outcome::Click : Outcome::Release, at, at.x - origin.x,
                    at.y - origin.y};
    return outcome;
}

MarkingGesture::Outcome MarkingGesture::expire(Clock::time_point now) {
    if (!active())
        return {};
    Clock::time_point due;
    // A pause that commits wins over showing the ring that it leaves.
    if (pauseDue(due) && now >= due)
        return commitAt(pointer);
    if (!visible && now >= restingSince + std::chrono::milliseconds(limits.delay)) {
        visible = true;
        return {Outcome::Show, origin, 0, 0};
    }
    return {};
}

void MarkingGesture::descend(Point start, Point at, Clock::time_point now,
                             const MarkingThresholds &thresholds) {
    limits = thresholds;
    origin = start;
    resting = pointer = at;
    restingSince = now;
    visible = visible || limits.delay == 0;
    current = fartherThan(at, origin, limits.click) ? State::Stroking : State::Pressed;
}

bool MarkingGesture::deadline(Clock::time_point &due) const {
    if (!active())
        return false;
    bool waiting = pauseDue(due);
    if (!visible) {
        const Clock::time_point showing = restingSince + std::chrono::milliseconds(limits.delay);
        if (!waiting || showing < due)
            due = showing;
        waiting = true;
    }
    return waiting;
}

MarkingGesture::Outcome MarkingGesture::commitAt(Point at) {
    current = State::Committed;
    return {Outcome::Commit, at, at.x - origin.x, at.y - origin.y};
}

bool MarkingGesture::pauseDue(Clock::time_point &due) const {
    if (current != State::Stroking || !atLeast(pointer, origin, limits.stroke))
        return false;
    due = restingSince + std::chrono::milliseconds(limits.pause);
    return true;
}

}  // namespace Rondure
