// The menu's placement in an area, rectangle intersection, and the choice of monitors, without X.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <vector>

#include "wm/Monitors.h"
#include "wm/Placement.h"

using Rondure::Monitors;
using Rondure::MonitorSource;
using Rondure::Rectangle;

namespace Rondure {
// Readable failures.
void PrintTo(const Rectangle &r, std::ostream *out) {
    *out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}
}  // namespace Rondure

namespace {

// One row of the placement table: pointer, menu size, shift and area go in, and the rectangle
// expected back has the same size as the menu.
struct PlacementCase {
    const char *what;
    // offsetX moves the menu further left than centring does: the start is pointerX - width / 2 -
    // offsetX, so 512 - 100 - 60 = 352. There is no such shift for y.
    int pointerX, pointerY, width, height, offsetX;
    Rectangle area;
    Rectangle expected;
};

const Rectangle screen{0, 0, 1024, 768};
const Rectangle left{0, 0, 1200, 1080};
// Its origin is not zero, so pushing against 0 or against the width alone, instead of against x
// and x + width, fails the cases that use it.
const Rectangle right{1200, 0, 720, 600};

}  // namespace

// With the whole screen as the area these are the positions the window
// takes today; the others are the same push inside a monitor.
TEST(Placement, CentresOnThePointerAndPushesInsideTheArea) {
    // Each axis is handled alone: centre, then push. At pointer 1000 a width of 200 starts at 900
    // and would end at 1100, past 1024, so it moves back to 824. A start before the area goes to
    // the area's start and is not pushed again: for width 1200, pointer 100 gives -500 and then 0,
    // but pointer 1000 gives 400, which ends too far and becomes 1024 - 1200 = -176. With the
    // shift of 60, pointer 650 falls from 50 to -10 and so changes from the second case to the
    // first.
    const PlacementCase cases[] = {
        {"centred", 512, 384, 200, 200, 0, screen, {412, 284, 200, 200}},
        {"opened by key", 512, 384, 200, 200, 60, screen, {352, 284, 200, 200}},
        {"odd size rounds the half down", 512, 384, 201, 99, 0, screen, {412, 335, 201, 99}},
        {"left edge", 10, 384, 200, 200, 0, screen, {0, 284, 200, 200}},
        {"by key near the left edge", 150, 384, 200, 200, 60, screen, {0, 284, 200, 200}},
        {"right edge", 1000, 384, 200, 200, 0, screen, {824, 284, 200, 200}},
        {"ends on the right edge", 924, 384, 200, 200, 0, screen, {824, 284, 200, 200}},
        {"ends one short of it", 923, 384, 200, 200, 0, screen, {823, 284, 200, 200}},
        {"top edge", 512, 5, 200, 200, 0, screen, {412, 0, 200, 200}},
        {"bottom edge", 512, 760, 200, 200, 0, screen, {412, 568, 200, 200}},
        {"top left corner", 0, 0, 200, 200, 0, screen, {0, 0, 200, 200}},
        {"bottom right corner", 1023, 767, 200, 200, 0, screen, {824, 568, 200, 200}},
        {"pointer before the area", -50, -50, 200, 200, 0, screen, {0, 0, 200, 200}},
        {"pointer past the area", 2000, 2000, 200, 200, 0, screen, {824, 568, 200, 200}},
        // Larger than the area: which edge stays on the area's depends on
        // where the centred window starts.
        {"larger, starts before", 100, 100, 1200, 900, 0, screen, {0, 0, 1200, 900}},
        {"larger, starts inside", 1000, 700, 1200, 900, 0, screen, {-176, -132, 1200, 900}},
        {"larger, by key", 650, 500, 1200, 900, 60, screen, {0, -132, 1200, 900}},
        {"larger, by mouse", 650, 500, 1200, 900, 0, screen, {-176, -132, 1200, 900}},
        {"monitor's left edge", 1250, 300, 300, 300, 0, right, {1200, 150, 300, 300}},
        {"monitor's bottom right", 1900, 590, 300, 300, 0, right, {1620, 300, 300, 300}},
        {"below the monitor, in the dead area", 1500, 900, 300, 300, 0, right,
         {1350, 300, 300, 300}},
        {"left monitor's right edge", 1190, 540, 300, 300, 0, left, {900, 390, 300, 300}},
        {"by key on the right monitor's left edge", 1300, 300, 300, 300, 60, right,
         {1200, 150, 300, 300}},
    };
    for (const PlacementCase &c : cases) {
        SCOPED_TRACE(c.what);
        // The whole rectangle is compared, so a menu larger than its area must keep its size and
        // hang over an edge rather than shrink.
        EXPECT_EQ(Rondure::placeMenu(c.pointerX, c.pointerY, c.width, c.height, c.offsetX, c.area),
                  c.expected);
    }
}

TEST(Placement, IntersectionIsWhatLiesInBoth) {
    struct Case {
        const char *what;
        Rectangle a, b, expected;
    };
    // A rectangle ends before x + width, so one ending at 100 and one starting at 100 share no
    // pixel. Without a common pixel the result is all zeros, not a leftover such as {5, 5, 0, 10}.
    // A window at -30 of width 200 ends at 170, which is the width left on the screen. In the last
    // row the smaller end minus the larger start, INT_MIN + 10 - (INT_MAX - 10), does not fit an
    // int.
    const Case cases[] = {
        {"overlapping", {0, 0, 100, 100}, {50, 40, 100, 100}, {50, 40, 50, 60}},
        {"inside", {10, 10, 20, 20}, {0, 0, 100, 100}, {10, 10, 20, 20}},
        {"window off the top left", {-30, -20, 200, 100}, screen, {0, 0, 170, 80}},
        {"window off the bottom right", {950, 700, 200, 100}, screen, {950, 700, 74, 68}},
        {"touching edges share nothing", {0, 0, 100, 100}, {100, 0, 50, 50}, {}},
        {"apart", {0, 0, 10, 10}, {500, 500, 10, 10}, {}},
        {"empty", {5, 5, 0, 10}, screen, {}},
        {"far apart without overflow", {INT_MIN, INT_MIN, 10, 10}, {INT_MAX - 10, 0, 10, 10}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Rondure::intersection(c.a, c.b), c.expected);
        // Swapped arguments must give the same, so neither side may be treated as the window or
        // the area.
        EXPECT_EQ(Rondure::intersection(c.b, c.a), c.expected);
    }
}

TEST(Monitors, ReportedRectanglesAreClippedToTheScreenOrDropped) {
    const Rectangle full{0, 0, 1920, 1080};
    struct Case {
        const char *what;
        Rectangle reported;
        bool kept;
        // Read only when kept is true; the dropped rows leave it zero.
        Rectangle expected;
    };
    // Clipping keeps the part on the screen: from -100 with width 300 the end is at 200, so 200
    // remain. The row 70000 wide does overlap the screen and yet is dropped, not cut to 1920, so
    // the range of the reported numbers is judged before clipping. For the last row x + width
    // would overflow an int.
    const Case cases[] = {
        {"inside", {1200, 0, 720, 600}, true, {1200, 0, 720, 600}},
        {"the screen", full, true, full},
        {"partly past the bottom right", {1800, 900, 400, 400}, true, {1800, 900, 120, 180}},
        {"partly before the top left", {-100, -100, 300, 300}, true, {0, 0, 200, 200}},
        {"no width", {0, 0, 0, 600}, false, {}},
        {"negative height", {0, 0, 600, -1}, false, {}},
        {"off the screen", {30000, 30000, 500, 500}, false, {}},
        {"beyond 16 bits", {40000, 0, 100, 100}, false, {}},
        {"wider than 16 bits", {0, 0, 70000, 100}, false, {}},
        {"at the far end of int", {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Rectangle> kept = Monitors::usable({c.reported}, full);
        if (c.kept) {
            // An assertion, because kept[0] below would read past the end of an empty result.
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(kept[0], c.expected);
        } else {
            EXPECT_TRUE(kept.empty());
        }
    }
    // The rectangles are equal, so the 64 also shows that repeated ones are counted each time and
    // not merged.
    std::vector<Rectangle> many(1000, Rectangle{0, 0, 10, 10});
    EXPECT_EQ(Monitors::usable(many, full).size(), 64u) << "a flood is cut short";
}

TEST(Monitors, XineramaWinsOnlyWithMoreHeads) {
    const std::vector<Rectangle> none, one{{0, 0, 10, 10}}, two{{0, 0, 5, 10}, {5, 0, 5, 10}};
    struct Case {
        // References into the vectors above, which therefore have to outlive the table.
        const std::vector<Rectangle> &randr, &xinerama;
        MonitorSource expected;
    };
    // Xinerama needs strictly more: two against two stays with RandR, one against two does not.
    // The whole screen is the answer when both lists are empty.
    const Case cases[] = {
        {two, two, MonitorSource::RandR},       {one, two, MonitorSource::Xinerama},
        {two, one, MonitorSource::RandR},       {one, none, MonitorSource::RandR},
        {none, one, MonitorSource::Xinerama},   {none, none, MonitorSource::Screen},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Monitors::choose(c.randr, c.xinerama), c.expected)
            << c.randr.size() << " from RandR, " << c.xinerama.size() << " from Xinerama";
}

// The dummy server's split: a dead area below the right monitor.
TEST(Monitors, PointsOutsideEveryMonitorGoToTheNearest) {
    // Indexes in the table follow this order: 0 is left, 1 is right.
    const std::vector<Rectangle> split{left, right};
    struct Case {
        int x, y;
        std::size_t expected;
    };
    // At the far corners the distance does not fit an int: from INT_MIN to column 0 it is
    // 2147483648. The order must still hold there, as at (INT_MAX, INT_MIN), where both are
    // equally far in y and right is 720 columns closer.
    const Case cases[] = {
        {1199, 1079, 0}, {1200, 599, 1},
        {1200, 600, 0},   // as near to both: the first
        {1500, 601, 1},   {1210, 1000, 0}, {1919, 1079, 1}, {1600, 1079, 0},
        {-5000, 500, 0},  {5000, 100, 1},  {INT_MAX, INT_MIN, 1}, {INT_MIN, INT_MAX, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Monitors::monitorIndexAt(split, c.x, c.y), c.expected)
            << "at " << c.x << "," << c.y;
    // Overlapping monitors (a clone beside a larger one): the first that holds it.
    EXPECT_EQ(Monitors::monitorIndexAt({{0, 0, 800, 600}, {0, 0, 1920, 1080}}, 100, 100), 0u);
    // Column 900 is past the first one's 800, so the search goes on to the second; above, both
    // hold the point and the order decides, not the size.
    EXPECT_EQ(Monitors::monitorIndexAt({{0, 0, 800, 600}, {0, 0, 1920, 1080}}, 900, 100), 1u);
}
