// The ring's geometry without a display: radii, the opening and the spin,
// angle arithmetic, sizes and places for given pointer positions.
#include <gtest/gtest.h>

#include "menu/PieLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Rondure;
using Places = std::vector<PieLayout::Place>;

namespace {

// Checks the ring's geometry as plain arithmetic, without a window or a display. A PieLayout is
// built from a window size, open() sets the starting radius and twist, and advance() moves the
// opening or a spin on by one frame, with needsRedraw() telling whether a frame is due. layout()
// takes a pointer position and a zoom, fills an array of places and returns the item in focus.
// Many numbers below belong to a 256 by 256 window: centre 128,128, full radius 90 and so a ring
// 180 * pi pixels long.
const double pi = M_PI;

// The constructor reports a bad size by throwing a plain C string. The message is returned here,
// and an empty string means that the size was accepted.
std::string constructionError(int width, int height) {
    try {
        PieLayout ring(width, height);
    } catch (const char *message) {
        return message;
    }
    return "";
}

// The default window with its ring at full radius and no twist.
PieLayout openRing() {
    PieLayout ring(256, 256);
    // Opening at 1.0 starts at the full radius of 90, so there is nothing left to grow and no
    // twist to turn back.
    ring.open(1.0);
    return ring;
}

// layout() writes count places through a bare pointer, so the vector gets its full length
// beforehand.
Places layOut(PieLayout &ring, int count, int x, int y, double zoom = 1.0,
              PieLayout::Focus *focus = nullptr) {
    Places places(count);
    PieLayout::Focus found = ring.layout(x, y, zoom, places.data(), count);
    if (focus)
        *focus = found;
    return places;
}

}  // namespace

TEST(PieLayout, SizesAndCentreComeFromTheSmallerSide) {
    struct Case { int width, height, size, maxRadius, radius, centerX, centerY; };
    // In the 301 by 200 window the side of 200 sets all sizes, while each centre coordinate is
    // half of its own side, rounded down: 150 and 100. The starting radius is a quarter of the
    // size: 64, 50 and 2.
    for (const Case &c : {Case{256, 256, 256, 90, 64, 128, 128}, Case{301, 200, 200, 70, 50, 150, 100},
                          Case{8, 40, 8, 3, 2, 4, 20}}) {
        PieLayout ring(c.width, c.height);
        EXPECT_EQ(ring.size, c.size) << c.width << "x" << c.height;
        EXPECT_EQ(ring.maxRadius, c.maxRadius) << c.width << "x" << c.height;
        EXPECT_EQ(ring.radius, c.radius) << c.width << "x" << c.height;
        EXPECT_EQ(ring.centerX, c.centerX);
        EXPECT_EQ(ring.centerY, c.centerY);
        EXPECT_EQ(ring.twist, 0.0);
        EXPECT_FALSE(ring.spinning());
    }
}

TEST(PieLayout, WindowsTooSmallForARingAreRefused) {
    // Eight is the smallest side accepted, and one side below that is enough for a refusal,
    // whichever it is.
    for (int side : {7, 4, 1, 0, -8})
        EXPECT_EQ(constructionError(side, 256), "window too small") << side;
    EXPECT_EQ(constructionError(256, 7), "window too small");
    EXPECT_EQ(constructionError(8, 8), "");
}

TEST(PieLayout, OpeningGrowsTheRingByTwoPixelsAndTurnsItBack) {
    PieLayout ring(256, 256);
    ring.open(0.9);
    // 0.9 of the full radius 90 is 81. The twist starts below zero, so that the ring turns while
    // it grows.
    EXPECT_EQ(ring.radius, 81);
    EXPECT_DOUBLE_EQ(ring.twist, -0.2);
    EXPECT_EQ(ring.lastX, -1);
    EXPECT_EQ(ring.lastY, -1);

    std::vector<int> radii;
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_TRUE(ring.needsRedraw(5, 5)) << "frame " << frame;
        ring.advance();
        radii.push_back(ring.radius);
    }
    // Two pixels a frame, with the last step cut to one at the full radius. That frame still turns
    // by the whole 0.05, so five frames take the twist from -0.2 to 0.05 and not to 0.
    EXPECT_EQ(radii, (std::vector<int>{83, 85, 87, 89, 90}));
    EXPECT_NEAR(ring.twist, 0.05, 1e-12);
    // A further frame changes neither radius nor twist, so calling advance() on an open and
    // resting ring does no harm.
    ring.advance();
    EXPECT_EQ(ring.radius, 90);
    EXPECT_NEAR(ring.twist, 0.05, 1e-12);
    // Once open, only a moving pointer asks for a frame.
    EXPECT_TRUE(ring.needsRedraw(5, 5));
    EXPECT_FALSE(ring.needsRedraw(5, 5));
    EXPECT_TRUE(ring.needsRedraw(5, 6));
}

TEST(PieLayout, TheSmallestStartRadiusStillLeavesARing) {
    struct Case { int side; double start; int radius; double twist; };
    // In the window of 8 a tenth of the full radius 3 would round down to nothing, so the radius
    // is held at 2. In the window of 20 half of the full radius 7 gives 3.
    for (const Case &c : {Case{256, 0.1, 9, -2.0}, Case{8, 0.1, 2, 0.0}, Case{20, 0.5, 3, -0.1}}) {
        PieLayout ring(c.side, c.side);
        ring.open(c.start);
        EXPECT_EQ(ring.radius, c.radius) << c.side << " " << c.start;
        EXPECT_DOUBLE_EQ(ring.twist, c.twist) << c.side << " " << c.start;
        Places places = layOut(ring, 3, ring.centerX, ring.centerY);
        for (const PieLayout::Place &p : places)
            EXPECT_TRUE(std::isfinite(p.size) && p.size > 0) << c.side << ": " << p.size;
    }
}

TEST(PieLayout, AngleDifferencesWrapAndTiesGoToTheWrappedValue) {
    PieLayout ring(256, 256);
    struct Case { double a, b, difference; };
    // 0.1 - 6.2 is -6.1, more than half a turn, so a whole turn is added and the result is about
    // 0.183. At exactly half a turn the wrapped value is taken: pi against 0 gives -pi, and 0
    // against pi gives pi.
    for (const Case &c : {Case{0.1, 6.2, 0.1 - 6.2 + 2 * pi}, Case{6.2, 0.1, 6.2 - 0.1 - 2 * pi},
                          Case{pi, 0, -pi}, Case{0, pi, pi}, Case{1.0, 0.5, 0.5}, Case{-3, 3, 2 * pi - 6}})
        EXPECT_NEAR(ring.getAngleDifference(c.a, c.b), c.difference, 1e-12) << c.a << " - " << c.b;
    EXPECT_NEAR(ring.getAngleDifference(0.1, 6.2), 0.183, 0.0005);
    // Exactly a half turn apart the sign must be the wrapped one.
    EXPECT_EQ(ring.getAngleDifference(pi, 0), -pi);

    struct Normal { double a, normal; };
    // At most one turn is added or taken away, and both pi and -pi stay as they are. An angle of
    // 10 becomes about 3.72, which is still above pi, so the result is in range only for input not
    // far outside it.
    for (const Normal &c : {Normal{4, 4 - 2 * pi}, Normal{-4, -4 + 2 * pi}, Normal{pi, pi},
                            Normal{-pi, -pi}, Normal{10, 10 - 2 * pi}, Normal{0.5, 0.5}})
        EXPECT_DOUBLE_EQ(ring.normalizeAngle(c.a), c.normal) << c.a;
}

TEST(PieLayout, TurnKeepsTheTwistWithinOneTurnAndForcesARedraw) {
    struct Case { double start, delta, twist; };
    // The twist wraps at both ends: 0 + 7 gives about 0.72, and 0 - 0.5 gives about 5.78.
    for (const Case &c : {Case{0, 7, 7 - 2 * pi}, Case{0, -0.5, 2 * pi - 0.5}, Case{1, 0.5, 1.5}}) {
        PieLayout ring = openRing();
        ring.twist = c.start;
        // The first call takes note of the pointer and the second shows that the ring is at rest,
        // so the redraw wanted after turn() can come from the turn alone.
        EXPECT_TRUE(ring.needsRedraw(1, 2));
        EXPECT_FALSE(ring.needsRedraw(1, 2));
        ring.turn(c.delta);
        EXPECT_DOUBLE_EQ(ring.twist, c.twist) << c.start << " + " << c.delta;
        EXPECT_TRUE(ring.needsRedraw(1, 2));
    }
}

TEST(PieLayout, SpinTurnsByOneStepOverTenEasedFrames) {
    struct Case { int direction; double twist; };
    // With six items one step is a sixth of a turn. Backwards the twist passes below zero and
    // wraps, so it ends at a whole turn less the step.
    for (const Case &c : {Case{1, pi / 3}, Case{-1, 2 * pi - pi / 3}}) {
        PieLayout ring = openRing();
        ring.startSpin(6, c.direction);
        std::vector<double> increments;
        double before = ring.twist;
        for (int frame = 0; frame < 10; ++frame) {
            ASSERT_TRUE(ring.needsRedraw(0, 0));
            ring.advance();
            // Turning backwards, the first frame takes the twist from 0 to about 6.26. The
            // remainder brings that jump back to the small real increment of about -0.023.
            increments.push_back(std::remainder(ring.twist - before, 2 * pi));
            before = ring.twist;
        }
        EXPECT_NEAR(ring.twist, c.twist, 1e-12) << c.direction;
        // Slow at both ends, fastest in the middle.
        EXPECT_NEAR(increments[0], c.direction * pi / 3 * 0.1 / 4.5, 1e-12);
        EXPECT_NEAR(increments[5], c.direction * pi / 3 * 0.9 / 4.5, 1e-12);
        EXPECT_NEAR(increments[9], increments[0], 1e-12);
        // The frame that reads the closing 0.0 ends the spin without turning.
        EXPECT_TRUE(ring.spinning());
        ring.advance();
        EXPECT_FALSE(ring.spinning());
        EXPECT_NEAR(ring.twist, c.twist, 1e-12);
        // One more frame is drawn after the spin has ended; after that a resting pointer asks for
        // none.
        EXPECT_TRUE(ring.needsRedraw(0, 0));
        EXPECT_FALSE(ring.needsRedraw(0, 0));
    }
}

TEST(PieLayout, ASecondSpinCarriesTheRestOfTheFirst) {
    PieLayout ring = openRing();
    ring.startSpin(6, 1);
    for (int frame = 0; frame < 3; ++frame)
        ring.advance();
    const double afterThree = ring.twist;
    // The first three weights add up to 0.8, so about 0.19 of the step of 1.05 has been turned
    // when the second spin starts.
    EXPECT_NEAR(afterThree, pi / 3 * 0.8 / 4.5, 1e-12);
    ring.startSpin(6, 1);
    // What is left of the first step and the whole second step are joined and eased from the start
    // over ten new frames, so the end is two full steps, 2 * pi / 3, and nothing is lost.
    const double firstIncrement = (2 * pi / 3 - afterThree) / 4.5 * 0.1;
    ring.advance();
    EXPECT_NEAR(ring.twist - afterThree, firstIncrement, 1e-12);
    for (int frame = 1; frame < 10; ++frame)
        ring.advance();
    EXPECT_NEAR(ring.twist, 2 * pi / 3, 1e-12);
    ring.advance();
    EXPECT_FALSE(ring.spinning());
}

TEST(PieLayout, TheSpinWaitsForTheOpeningAndEndsWithANewOne) {
    PieLayout ring(256, 256);
    ring.open(0.9);
    // The spin is started while the ring is still growing. The five opening frames leave it
    // untouched, and the sixth frame turns by its first increment.
    ring.startSpin(8, 1);
    for (int frame = 0; frame < 5; ++frame)
        ring.advance();
    EXPECT_EQ(ring.radius, 90);
    EXPECT_NEAR(ring.twist, 0.05, 1e-12);
    ring.advance();
    EXPECT_NEAR(ring.twist, 0.05 + pi / 4 * 0.1 / 4.5, 1e-12);
    // Opening again drops a spin that is under way, so it cannot go on in the new ring.
    ring.open(0.9);
    EXPECT_FALSE(ring.spinning());

    // A ring without items has no step to spin by.
    PieLayout empty = openRing();
    empty.startSpin(0, 1);
    EXPECT_FALSE(empty.spinning());
    EXPECT_TRUE(empty.needsRedraw(5, 5));
    EXPECT_FALSE(empty.needsRedraw(5, 5));
}

TEST(PieLayout, TurnToPositionPutsTheChosenItemAtAngleZero) {
    struct Case { int position, count; bool nextOne; double change; };
    // The ring turns back by the item's angle: item 3 of 8 needs three steps of pi / 4. With
    // nextOne the following item is meant, and the one after item 7 is item 0, which needs no
    // turn.
    for (const Case &c : {Case{3, 8, false, -3 * pi / 4}, Case{0, 8, true, -pi / 4}, Case{0, 8, false, 0},
                          Case{7, 8, true, 0}, Case{6, 8, true, -7 * pi / 4}}) {
        PieLayout ring = openRing();
        // Starting from a twist other than zero shows that the change is added to the present
        // twist and does not replace it.
        ring.twist = 0.25;
        ring.turnToPosition(c.position, c.count, c.nextOne);
        EXPECT_NEAR(ring.twist - 0.25, c.change, 1e-12) << c.position << " of " << c.count << " " << c.nextOne;
    }
}

TEST(PieLayout, PointerInTheCentreGivesEveryItemTheEvenSize) {
    PieLayout ring = openRing();
    PieLayout::Focus focus;
    Places places = layOut(ring, 8, 128, 128, 1.0, &focus);
    // Eight items share the ring length 180 * pi, about 70.7 pixels each, and a picture takes
    // three quarters of its share: 53.01, drawn at 52.
    const double even = 0.75 * 180 * pi / 8;
    EXPECT_NEAR(even, 53.01, 0.005);
    for (const PieLayout::Place &p : places) {
        EXPECT_NEAR(p.size, even, 1e-9);
        EXPECT_EQ(PieLayout::drawnSize(p.size), 52);
    }
    // Even in the dead zone an index is reported, so callers have to look at inDeadZone before
    // they treat the item as chosen.
    EXPECT_EQ(focus.index, 0);
    EXPECT_TRUE(focus.inDeadZone);
}

TEST(PieLayout, TheItemUnderThePointerGrowsAndTheRingStaysSymmetric) {
    PieLayout ring = openRing();
    PieLayout::Focus focus;
    Places places = layOut(ring, 8, 128 + 80, 128, 1.0, &focus);
    EXPECT_EQ(focus.index, 0);
    EXPECT_FALSE(focus.inDeadZone);
    std::vector<int> sizes;
    for (const PieLayout::Place &p : places)
        sizes.push_back(PieLayout::drawnSize(p.size));
    EXPECT_EQ(sizes[0], 72);
    EXPECT_EQ(*std::max_element(sizes.begin(), sizes.end()), 72);
    // Item 4 lies opposite the pointer and is the smallest.
    EXPECT_EQ(std::min_element(sizes.begin(), sizes.end()) - sizes.begin(), 4);
    // The items on both sides of the pointer mirror each other: 1 and 7, 2 and 6, 3 and 5. Sizes
    // fall from step to step away from item 0.
    for (int i = 1; i < 4; ++i) {
        EXPECT_NEAR(places[i].size, places[8 - i].size, 1e-9) << i;
        EXPECT_GT(places[i - 1].size, places[i].size) << i;
        EXPECT_EQ(places[i].x, places[8 - i].x) << i;
        EXPECT_EQ(places[i].y - 128, 128 - places[8 - i].y) << i;
    }
    EXPECT_EQ(places[0].x, 128 + 90);
    EXPECT_EQ(places[0].y, 128);
    EXPECT_EQ(places[4].x, 128 - 90);
}

// The walk both ways must place every item once, in clockwise order, on the
// ring, whatever the pointer and twist; neighbours touch along the ring.
TEST(PieLayout, EveryItemIsPlacedOnceInOrderAroundTheRing) {
    struct Case { int count; double twist; int x, y; };
    for (const Case &c : {Case{8, 0, 128 + 80, 128}, Case{8, 0.3, 40, 200}, Case{7, 2.0, 128, 30},
                          Case{5, -0.2, 130, 129}, Case{2, 1.0, 0, 0}, Case{12, 6.0, 250, 140},
                          Case{3, 4.0, 128 - 60, 128 + 1}}) {
        PieLayout ring = openRing();
        ring.twist = c.twist;
        Places places = layOut(ring, c.count, c.x, c.y);
        double ringLength = 0;
        for (const PieLayout::Place &p : places)
            ringLength += p.extent;
        // Sizes vary with the pointer, but the shares of all items must still add up to the whole
        // ring; otherwise there would be a gap or an overlap where the two walks meet.
        EXPECT_NEAR(ringLength, 180 * pi, 1e-9);
        double turned = 0;
        for (int i = 0; i < c.count; ++i) {
            const PieLayout::Place &p = places[i];
            const PieLayout::Place &q = places[(i + 1) % c.count];
            // Places are whole pixels, so the distance from the centre may differ a little from
            // 90.
            EXPECT_NEAR(std::hypot(p.x - 128, p.y - 128), 90, 1.5) << "item " << i;
            double gap = std::atan2(q.y - 128, q.x - 128) - std::atan2(p.y - 128, p.x - 128);
            if (gap <= 0)
                gap += 2 * pi;
            // The chord between neighbours matches half of both extents of ring.
            EXPECT_NEAR(gap * 90, (p.extent + q.extent) / 2, 2.5) << c.count << " items, item " << i;
            turned += gap;
        }
        // The gaps add up to exactly one turn only if the items follow one another in order; an
        // item out of order would add at least one further turn.
        EXPECT_NEAR(turned, 2 * pi, 1e-9) << c.count << " items";
    }
}

TEST(PieLayout, TheDeadZoneIsStrict) {
    struct Case { int dx, dy; bool inside; };
    // The edge lies at half the full radius, 45. The point 27,36 is exactly 45 away and counts as
    // outside, while -27,-35 is about 44.2 away and is inside.
    for (const Case &c : {Case{45, 0, false}, Case{44, 0, true}, Case{27, 36, false}, Case{-27, -35, true},
                          Case{0, 0, true}, Case{0, -45, false}}) {
        PieLayout ring = openRing();
        PieLayout::Focus focus;
        layOut(ring, 8, 128 + c.dx, 128 + c.dy, 1.0, &focus);
        EXPECT_EQ(focus.inDeadZone, c.inside) << c.dx << "," << c.dy;
    }
}

TEST(PieLayout, ZoomMovesWhereTheFullEnlargementIsReached) {
    const double even = 0.75 * 180 * pi / 8;
    struct Case { double zoom; int distance; double low, high; };
    // 72 is the largest size. Zoom 2 reaches it at a distance of 30, where zoom 1 is still between
    // the even size and the full one, and zoom 0.5 does not reach it even at 120.
    for (const Case &c : {Case{1.0, 80, 72, 72}, Case{2.0, 30, 72, 72}, Case{1.0, 30, even + 1, 71},
                          Case{0.5, 80, even + 1, 71}, Case{0.5, 120, even + 1, 71}}) {
        PieLayout ring = openRing();
        Places places = layOut(ring, 8, 128 + c.distance, 128, c.zoom);
        EXPECT_GE(places[0].size, c.low - 1e-9) << c.zoom << " at " << c.distance;
        EXPECT_LE(places[0].size, c.high + 1e-9) << c.zoom << " at " << c.distance;
    }
    // Below zoom 1 moving outwards changes nothing once past the dead zone's edge.
    PieLayout ring = openRing();
    EXPECT_NEAR(layOut(ring, 8, 128 + 80, 128, 0.5)[0].size, layOut(ring, 8, 128 + 120, 128, 0.5)[0].size, 1e-9);
}

// The configuration can ask for zooms far out of range and for thousands of
// filler items; the arithmetic then overflows, but every place stays a
// number that blending can clip.
TEST(PieLayout, OverflowingArithmeticStillGivesDrawablePlaces) {
    struct Case { double zoom; int count; };
    for (const Case &c : {Case{-1e300, 8}, Case{1e300, 8}, Case{1.0, 5000}, Case{-1.0, 8}}) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << ", " << c.count << " items");
        PieLayout ring = openRing();
        for (int x : {128, 200, 250}) {
            Places places = layOut(ring, c.count, x, 60, c.zoom);
            for (const PieLayout::Place &p : places) {
                // The coordinate is widened before the subtraction, so the check itself cannot
                // overflow when a place is near the limits of int.
                ASSERT_LE(std::llabs(static_cast<long long>(p.x) - 128), 1 << 20);
                ASSERT_LE(std::llabs(static_cast<long long>(p.y) - 128), 1 << 20);
                // drawnSize() converts to an integer on its own, so its result is checked
                // separately from the coordinates.
                int s = PieLayout::drawnSize(p.size);
                ASSERT_TRUE(s >= -(1 << 20) && s <= 1 << 20) << s;
            }
        }
    }
}

TEST(PieLayout, AOneItemRingSitsAtItsTwistAndTakesTheWholeRing) {
    struct Case { double twist; int x, y; };
    for (const Case &c : {Case{4.0, 208, 128}, Case{4.0, 128 + int(80 * std::cos(4.0)), 128 + int(80 * std::sin(4.0))},
                          Case{0.0, 128 + 80, 128}, Case{0.0, 20, 128}}) {
        PieLayout ring = openRing();
        ring.twist = c.twist;
        Places places = layOut(ring, 1, c.x, c.y);
        // A twist of 4.0 becomes about -2.28. Places are cut to whole pixels towards zero, and the
        // expected values are worked out in the same way.
        const double angle = ring.normalizeAngle(c.twist);
        EXPECT_NEAR(places[0].extent, 180 * pi, 1e-9);
        EXPECT_EQ(places[0].x, 128 + int(90 * std::cos(angle))) << c.twist;
        EXPECT_EQ(places[0].y, 128 + int(90 * std::sin(angle))) << c.twist;
        EXPECT_LE(places[0].size, 72 + 1e-9);
    }
    PieLayout ring = openRing();
    EXPECT_NEAR(layOut(ring, 1, 128 + 80, 128)[0].size, 72, 1e-9);
    // With the pointer on the far side the only item shrinks, although it still holds the whole
    // ring.
    EXPECT_LT(layOut(ring, 1, 128 - 80, 128)[0].size, 50);
}

// A large window opened at the smallest start radius begins more than a turn
// below zero; the ring must still come out whole.
TEST(PieLayout, ATwistFarBelowZeroStillGivesTheNearestItem) {
    PieLayout ring(2000, 2000);
    ring.open(0.1);
    // The full radius here is 700, so a tenth is 70. The twist of -15.75 is about two and a half
    // turns below zero, more than a single correction by one turn can bring back.
    ASSERT_EQ(ring.radius, 70);
    ASSERT_DOUBLE_EQ(ring.twist, -15.75);
    PieLayout::Focus focus;
    Places places = layOut(ring, 8, 1000 + 60, 1000, 1.0, &focus);
    // Item 4 sits at -15.75 + pi, 0.04 short of a whole number of turns.
    EXPECT_EQ(focus.index, 4);
    double ringLength = 0;
    for (const PieLayout::Place &p : places) {
        EXPECT_TRUE(std::isfinite(p.size) && p.size > 0) << p.size;
        ringLength += p.extent;
    }
    EXPECT_NEAR(ringLength, 140 * pi, 1e-9);
    auto bySize = [](const PieLayout::Place &a, const PieLayout::Place &b) { return a.size < b.size; };
    EXPECT_EQ(std::max_element(places.begin(), places.end(), bySize) - places.begin(), 4);
}

TEST(PieLayout, TheTopItemIsTakenWhereTheAnimationsLeaveTheRing) {
    const struct {
        const char *what;
        int count;
        double startRadius;  // 1.0: no opening
        double twist;        // added after the opening starts
        int spin;
        int top;
    } cases[] = {
        {"four at rest", 4, 1.0, 0, 0, 3},
        {"two equally near: the one right of the top", 2, 1.0, 0, 0, 0},
        {"eight turned a little", 8, 1.0, 0.3, 0, 6},
        // Now item 13 is nearest, but the opening turns the ring on to 12.
        {"sixteen while opening", 16, 0.9, 0, 0, 12},
        {"four while a spin turns them a step on", 4, 1.0, 0, 1, 2},
    };
    for (const auto &c : cases) {
        PieLayout ring(256, 256);
        ring.open(c.startRadius);
        // Added after open(), because open() sets the twist itself.
        ring.twist += c.twist;
        if (c.spin)
            ring.startSpin(c.count, c.spin);
        EXPECT_EQ(ring.topIndex(c.count), c.top) << c.what;
    }
    // It only looks ahead: the ring itself is left as it was.
    PieLayout ring(256, 256);
    ring.open(0.9);
    const double twist = ring.twist;
    const int radius = ring.radius;
    ring.topIndex(16);
    EXPECT_EQ(ring.twist, twist);
    EXPECT_EQ(ring.radius, radius);
}
