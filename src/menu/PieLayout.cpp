// Sizes and places of the items around the pointer, and the ring's animations.
#include "menu/PieLayout.h"

#include <algorithm>
#include <cmath>

namespace Rondure {

namespace {

constexpr double fullTurn = 2 * M_PI;

// Steps of the eased spin; they add up to 4.5.
constexpr std::array<double, 10> spinEasing{0.1, 0.3, 0.4, 0.5, 0.7, 0.9, 0.7, 0.5, 0.3, 0.1};

// Surface y grows downwards, so a growing angle walks clockwise.
void place(PieLayout::Place &item, int centerX, int centerY, int radius, double angle) {
    double sine, cosine;
    sincos(angle, &sine, &cosine);
    item.x = centerX + PieLayout::pixels(radius * cosine, -(1 << 20));
    item.y = centerY + PieLayout::pixels(radius * sine, -(1 << 20));
}

}  // namespace

PieLayout::PieLayout(int width, int height)
    : size(std::min(width, height)),
      maxRadius((size - static_cast<int>(size * 0.3)) >> 1),
      radius(size >> 2),
      centerX(width >> 1),
      centerY(height >> 1) {
    // A shorter side of 8 is the least that passes, with radius 2: layout divides by radius >> 1,
    // which must not be zero.
    if (maxRadius < (size >> 2) || radius < 2)
        throw "window too small";
}

PieLayout::~PieLayout() = default;

void PieLayout::reshape(int width, int height) {
    // Built apart first, so that a throw leaves this ring as it was. Twist and spin are carried
    // over.
    const PieLayout shaped(width, height);
    size = shaped.size;
    maxRadius = shaped.maxRadius;
    radius = shaped.radius;
    centerX = shaped.centerX;
    centerY = shaped.centerY;
    lastX = lastY = -1;
}

int PieLayout::largestIconSize(int width, int height) {
    // As the constructor and layout have it: 0.8 of the full radius.
    const int side = std::min(width, height);
    const int fullRadius = (side - static_cast<int>(side * 0.3)) >> 1;
    return std::max(drawnSize(0.8 * fullRadius), 2);
}

void PieLayout::open(double startRadius) {
    // A start radius below 2 would leave the first frames without a dead zone to divide by.
    radius = std::max(static_cast<int>(maxRadius * startRadius), 2);
    lastX = lastY = -1;
    // advance adds 0.05 for every 2 pixels of radius, so the twist is back at about 0 when the
    // ring is full: growing from 70 to 140 takes 35 frames and starts at -1.75.
    twist = ((maxRadius - radius) >> 1) * -0.05;
    spinCursor = -1;
}

bool PieLayout::needsRedraw(int x, int y) {
    // The position is not noted while something moves, so the -1 set by open still brings one
    // redraw after the opening.
    if (radius < maxRadius || spinning())
        return true;
    if (x == lastX && y == lastY)
        return false;
    lastX = x;
    lastY = y;
    return true;
}

void PieLayout::turn(double delta) {
    twist += delta;
    if (twist > fullTurn)
        twist -= fullTurn;
    else if (twist < 0)
        twist += fullTurn;
    lastX = lastY = -1;
}

void PieLayout::startSpin(int count, int direction) {
    // Without items there is no step to turn by.
    if (count <= 0)
        return;
    double delta = (fullTurn / count) * direction;
    if (spinning()) {
        // Read before the steps are overwritten below. With 8 items a fresh spin turns 0.785 in
        // all; interrupted after three frames, 3.7 / 4.5 of that is carried over.
        for (int i = spinCursor; spinSteps[i] != 0.0; ++i)
            delta += spinSteps[i];
    }
    const double q = delta / 4.5;
    for (size_t i = 0; i < spinEasing.size(); ++i)
        spinSteps[i] = q * spinEasing[i];
    spinSteps[spinEasing.size()] = 0.0;
    spinCursor = 0;
}

void PieLayout::turnToPosition(int position, int count, bool nextOne) {
    if (nextOne) {
        if (position + 1 >= count)
            return;
        // Item i stands at twist + i * fullTurn / count, so this puts the wanted item where item 0
        // was. The twist may end up below zero, which layout folds back.
        twist -= (position + 1) * fullTurn / count;
    } else if (position != 0) {
        twist -= position * fullTurn / count;
    }
}

PieLayout::Focus PieLayout::layout(int x, int y, double zoom, Place *places, int count) {
    const int r = radius;
    const double ringLength = 2 * r * M_PI;
    // Radians per pixel of ring, to turn extents into angles.
    const double k = fullTurn / ringLength;
    const double step = fullTurn / count;

    const int dx = x - centerX;
    const int dy = y - centerY;
    const double pointer = std::atan2(dy, dx);
    const double distance = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
    const int half = r >> 1;
    Focus focus;
    focus.inDeadZone = distance < half;

    // Grows from 0 at the centre to `zoom` at half the radius and stays there. Below 1 it flattens
    // the ring; at 0 all items weigh the same.
    const double f = std::min(zoom * distance / half, zoom);
    double largest = 0.8 * r;
    if (f < 1) {
        // Three quarters of an even share. With r 100 and 12 items that is 39; at f 0.5 the cap
        // lies midway to 80, at about 60.
        const double base = 0.75 * ringLength / count;
        if (largest > base)
            largest = base + (largest - base) * f;
    }
    const double exponent = largest * k / step;
    const double peak = std::pow(M_PI, exponent);

    // Opening or a key-opened ring can leave the twist more than a turn
    // below zero, where the wrapped differences exceed pi and the weights
    // would be undefined.
    double angle = twist < -M_PI ? std::remainder(twist, fullTurn) : twist;
    double best = fullTurn;
    double bestAngle = angle;
    int bestIndex = 0;
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            angle += step;
            if (angle > M_PI)
                angle -= fullTurn;
        }
        double delta = std::fabs(getAngleDifference(angle, pointer));
        if (delta < best) {
            best = delta;
            bestAngle = angle;
            bestIndex = i;
        }
        if (f < 1)
            delta *= f;
        // The added pi / 2 still gives a share of the ring to an item opposite the pointer, whose
        // power is 0.
        places[i].weight = std::pow(M_PI - delta, exponent) + M_PI / 2;
        sum += places[i].weight;
    }
    focus.index = bestIndex;

    const double share = ringLength / sum;
    for (int i = 0; i < count; ++i)
        places[i].extent = places[i].size = places[i].weight * share;
    // Measured for an item exactly at the pointer, the heaviest there can be, so no size ends
    // above `largest`. Only sizes shrink; the extents still fill the whole ring, which leaves gaps
    // between icons.
    const double biggest = (peak + M_PI / 2) * share;
    if (biggest > largest) {
        const double shrink = largest / biggest;
        for (int i = 0; i < count; ++i)
            places[i].size *= shrink;
    }

    // The pointer keeps, inside the enlarged item, the relative place it
    // had inside the item's even share.
    const double offset = getAngleDifference(pointer, bestAngle);
    // If the item's extent covers two even steps, a pointer 0.1 beside its even place puts the
    // centre 0.2 from the pointer.
    double downAngle = normalizeAngle(pointer - (k * places[bestIndex].extent / step) * offset);
    double upAngle = downAngle;
    place(places[bestIndex], centerX, centerY, r, downAngle);
    int down = bestIndex;
    int up = bestIndex;
    // Two ends walk outward from the focused item until they meet: of 4 items with 0 focused, 3, 1
    // and 2 are placed in turn. The first test ends odd counts, the second even ones.
    for (;;) {
        const int previous = down > 0 ? down - 1 : count - 1;
        if (previous == up)
            break;
        const int next = up + 1 < count ? up + 1 : 0;
        downAngle = normalizeAngle(downAngle - (places[down].extent / 2 + places[previous].extent / 2) * k);
        place(places[previous], centerX, centerY, r, downAngle);
        down = previous;
        if (down == next)
            break;
        upAngle = normalizeAngle(upAngle + (places[up].extent / 2 + places[next].extent / 2) * k);
        place(places[next], centerX, centerY, r, upAngle);
        up = next;
    }
    return focus;
}

void PieLayout::advance() {
    if (radius < maxRadius) {
        radius = std::min(radius + 2, maxRadius);
        twist += 0.05;
        if (twist > fullTurn)
            twist -= fullTurn;
    } else if (spinning()) {
        const double value = spinSteps[spinCursor];
        if (value != 0) {
            ++spinCursor;
            twist += value;
            if (twist > fullTurn)
                twist -= fullTurn;
            else if (twist < 0)
                twist += fullTurn;
        } else {
            // The closing 0.0 takes a call of its own, so PieMenu::draw, which lays out before it
            // advances, still gets a frame that shows the last step.
            spinCursor = -1;
        }
    }
}

int PieLayout::topIndex(int count) const {
    // Where the animations leave the ring, so that no digit moves on to the
    // next item while the ring turns.
    PieLayout settled(*this);
    while (settled.radius < settled.maxRadius || settled.spinning())
        settled.advance();
    const double step = fullTurn / count;
    const double top = -M_PI / 2;
    int best = 0;
    double bestOffset = 0;
    for (int i = 0; i < count; ++i) {
        // 0 to step for the one item in (top - step / 2, top + step / 2].
        double offset = std::fmod(top + step / 2 - (settled.twist + i * step), fullTurn);
        // fmod keeps the sign of its dividend. With 4 items and twist 0 the offsets become 315,
        // 225, 135 and 45 degrees, so index 3, at the top, wins.
        if (offset < 0)
            offset += fullTurn;
        if (i == 0 || offset < bestOffset) {
            best = i;
            bestOffset = offset;
        }
    }
    return best;
}

double PieLayout::getAngleDifference(double a, double b) {
    const double direct = a - b;
    // For 3 and -3 the direct difference is 6 and the wrapped one about -0.28, the short way
    // across pi, which is returned.
    const double wrapped = a > b ? a - (b + fullTurn) : a - (b - fullTurn);
    return std::fabs(wrapped) > std::fabs(direct) ? direct : wrapped;
}

double PieLayout::normalizeAngle(double a) {
    if (a < -M_PI)
        return a + fullTurn;
    if (a > M_PI)
        return a - fullTurn;
    return a;
}

}  // namespace Rondure
