// The ring's geometry without pixels: its radius and twist with their two
// animations, and the size and place of every item for a pointer position.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace Rondure {

class PieLayout {
public:
    // What one item gets in a frame.
    struct Place {
        int x = 0;  // centre, in surface coordinates
        int y = 0;
        double weight = 0;
        double size = 0;    // edge of the icon before rounding
        double extent = 0;  // length of ring the item occupies
    };
    // The item nearest in angle to the pointer, and whether the pointer rests
    // in the centre where nothing should be chosen.
    struct Focus {
        int index = -1;
        bool inDeadZone = false;
    };

    // Throws "window too small" for a surface whose ring would have a radius
    // below 2, where the dead zone vanishes and the zoom factor cannot be formed.
    PieLayout(int width, int height);
    virtual ~PieLayout();

    // The ring of a surface of another size, as the constructor makes it;
    // throws as it does, changing nothing. Between openings.
    void reshape(int width, int height);

    // Starts the opening animation at startRadius of the full radius and
    // ends a spin.
    void open(double startRadius);
    // False only when the pointer rests and nothing animates.
    virtual bool needsRedraw(int x, int y);
    virtual void turn(double delta);
    // An eased turn by one of `count` item steps over ten frames; a spin
    // still running adds its unfinished rest.
    void startSpin(int count, int direction);
    bool spinning() const { return spinCursor >= 0; }
    // Brings the item at `position` to angle 0, or the one after it when
    // `nextOne` is set (the last chosen window sits first in such menus).
    void turnToPosition(int position, int count, bool nextOne);
    // Fills places[0, count) for the pointer at (x, y); count must be positive.
    // Allocates nothing.
    Focus layout(int x, int y, double zoom, Place *places, int count);
    // One frame of the opening, or else of the spin.
    void advance();
    // The index of the item of `count` (positive) nearest to the top of the
    // ring as it stands once the opening and the spin are over; of two
    // equally near, the one right of the top. Items count clockwise from it.
    int topIndex(int count) const;

    // The wrapped difference a - b; on a tie between the two ways round the
    // wrapped one is returned.
    virtual double getAngleDifference(double a, double b);
    // One correction by a full turn into -pi..pi.
    virtual double normalizeAngle(double a);

    // The largest edge at which the ring of a window this size draws an
    // icon; the zoom sets how fast items grow towards it, not the edge.
    static int largestIconSize(int width, int height);
    // The even pixel size at which an item of this size is drawn.
    static int drawnSize(double itemSize) { return pixels(itemSize, 0) & ~1; }
    // A zoom far out of range or thousands of items drive the arithmetic to
    // inf or NaN: such a value lands far off the window, not in an undefined
    // conversion. `otherwise` stands for NaN.
    static int pixels(double value, int otherwise) {
        constexpr double far = 1 << 20;
        if (std::isnan(value))
            return otherwise;
        return static_cast<int>(std::max(-far, std::min(value, far)));
    }

    int size;
    int maxRadius;
    int radius;
    double twist = 0;
    int centerX;
    int centerY;
    // -1 makes the next needsRedraw true.
    int lastX = -1;
    int lastY = -1;
    // The increments of a spin, ended by 0.0; spinCursor is -1 without a spin.
    std::array<double, 11> spinSteps{};
    int spinCursor = -1;
};

}  // namespace Rondure
