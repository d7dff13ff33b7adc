// The stroke's state machine from sequences of input: every threshold at its boundary, turns, rest, the display delay and levels.
#include <gtest/gtest.h>

#include "menu/MarkingGesture.h"

#include <sstream>
#include <string>
#include <vector>

using namespace Rondure;
using Gesture = MarkingGesture;
using std::chrono::milliseconds;

namespace {

// Plays `steps` on a gesture begun at 0,0 and tells its outcomes in order.
// Steps: "x,y" moves there; "+N" lets N ms pass, the timer firing at its
// deadline as the loop would; "up x,y" lets go there; "down x,y" goes a
// level down from x,y (the pointer where it is), after a commit.
// Thresholds: "name=value" words change the defaults; "hidden" begins
// with the ring not shown.
std::string play(const std::string &setup, const std::vector<std::string> &steps) {
    MarkingThresholds limits;
    bool shown = true;
    std::istringstream words(setup);
    for (std::string word; words >> word;) {
        if (word == "hidden") {
            shown = false;
            continue;
        }
        const std::string name = word.substr(0, word.find('='));
        const int value = std::stoi(word.substr(word.find('=') + 1));
        int *field = name == "click"    ? &limits.click
                     : name == "stroke" ? &limits.stroke
                     : name == "angle"  ? &limits.angle
                     : name == "jitter" ? &limits.jitter
                     : name == "pause"  ? &limits.pause
                     : name == "fixed"  ? &limits.fixed
                                        : &limits.delay;
        *field = value;
    }
    Gesture gesture;
    Gesture::Clock::time_point now{};
    gesture.begin({0, 0}, now, limits, shown);
    Gesture::Point pointer;
    std::string told;
    auto tell = [&](const Gesture::Outcome &o) {
        if (o.kind == Gesture::Outcome::Nothing)
            return;
        static const char *const names[] = {"", "show", "commit", "release", "click"};
        if (!told.empty())
            told += "; ";
        told += names[o.kind];
        if (o.kind != Gesture::Outcome::Show && o.kind != Gesture::Outcome::Click)
            told += " " + std::to_string(o.at.x) + "," + std::to_string(o.at.y);
        if (o.kind == Gesture::Outcome::Show)
            told += " at " + std::to_string(o.at.x) + "," + std::to_string(o.at.y);
    };
    auto point = [](const std::string &text) {
        const size_t comma = text.find(',');
        return Gesture::Point{std::stoi(text.substr(0, comma)), std::stoi(text.substr(comma + 1))};
    };
    for (const std::string &step : steps) {
        if (step[0] == '+') {
            const auto until = now + milliseconds(std::stoi(step.substr(1)));
            Gesture::Clock::time_point due;
            while (gesture.deadline(due) && due <= until) {
                now = std::max(now, due);
                tell(gesture.expire(now));
            }
            now = until;
        } else if (step.compare(0, 3, "up ") == 0) {
            tell(gesture.release(point(step.substr(3)), now));
        } else if (step.compare(0, 5, "down ") == 0) {
            gesture.descend(point(step.substr(5)), pointer, now, limits);
        } else {
            pointer = point(step);
            tell(gesture.motion(pointer, now));
        }
    }
    return told;
}

TEST(MarkingGesture, EachThresholdJustUnderAndJustOver) {
    const struct {
        const char *what;
        const char *setup;
        std::vector<std::string> steps;
        const char *outcomes;
    } cases[] = {
        // Click distance 15: within it a click, beyond it a stroke let go.
        {"click, at it", "", {"15,0", "up 15,0"}, "click"},
        {"click, over it", "", {"16,0", "up 16,0"}, "release 16,0"},
        {"click, over it on a slant", "", {"11,11", "up 11,11"}, "release 11,11"},
        {"click, left and come back", "", {"30,0", "0,0", "up 0,0"}, "release 0,0"},
        // Minimum stroke 150: a pause commits only from there on.
        {"stroke, under it", "", {"149,0", "+500", "up 149,0"}, "release 149,0"},
        {"stroke, at it", "", {"150,0", "+500"}, "commit 150,0"},
        {"stroke, at it on a slant", "", {"90,120", "+100"}, "commit 90,120"},
        // Pause 100 ms.
        {"pause, under it", "", {"150,0", "+99", "up 150,0"}, "release 150,0"},
        {"pause, at it", "", {"150,0", "+99", "+1"}, "commit 150,0"},
        // Jitter 10: moving by it is rest, by more starts the pause anew.
        {"jitter, at it", "", {"150,0", "+60", "160,0", "+40"}, "commit 160,0"},
        {"jitter, over it", "", {"150,0", "+60", "161,0", "+40", "up 161,0"}, "release 161,0"},
        {"jitter, over it, then rest", "", {"150,0", "+60", "161,0", "+100"}, "commit 161,0"},
        // Minimum angle 20 degrees: a turn of 19.8 goes on, one of 20.3
        // commits where it turned.
        {"angle, under it", "", {"200,0", "300,36", "up 300,36"}, "release 300,36"},
        {"angle, over it", "", {"200,0", "300,37"}, "commit 200,0"},
        {"angle, back the way it came", "", {"200,0", "150,0"}, "commit 200,0"},
        // A turn counts only once the stroke up to it is long enough.
        {"angle, before the minimum stroke", "", {"149,0", "149,100", "up 149,100"},
         "release 149,100"},
        // Fixed length: at once, without a pause.
        {"fixed, under it", "fixed=200 stroke=1000", {"199,0", "up 199,0"}, "release 199,0"},
        {"fixed, at it", "fixed=200 stroke=1000", {"120,160"}, "commit 120,160"},
        {"fixed 0 is off", "fixed=0 stroke=1000", {"5000,0", "up 5000,0"}, "release 5000,0"},
        // Display delay 300 ms, counted from the last motion beyond the jitter.
        {"delay, under it", "hidden delay=300", {"+299", "up 0,0"}, "click"},
        {"delay, at it", "hidden delay=300", {"+300"}, "show at 0,0"},
        {"delay, within the jitter", "hidden delay=300", {"+200", "10,0", "+100"}, "show at 0,0"},
        {"delay, put off by motion", "hidden delay=300", {"+200", "11,0", "+299", "+1"},
         "show at 0,0"},
        {"delay with the ring shown", "delay=300", {"+1000", "up 0,0"}, "click"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(play(c.setup, c.steps), c.outcomes);
    }
}

TEST(MarkingGesture, LevelsChainInOneStroke) {
    const struct {
        const char *what;
        const char *setup;
        std::vector<std::string> steps;
        const char *outcomes;
    } cases[] = {
        // Paused on a sub menu, then on: the direction counts from the commit.
        {"pause, then a stroke down", "", {"160,0", "+100", "down 160,0", "160,160", "up 160,160"},
         "commit 160,0; release 160,160"},
        // A turn commits at the corner and the new level starts there: the
        // motion past it is the next stroke's already.
        {"turn, then on", "", {"200,0", "200,30", "down 200,0", "200,200", "+100"},
         "commit 200,0; commit 200,200"},
        // Let go where it committed: a click on the new level.
        {"pause, let go", "", {"160,0", "+100", "down 160,0", "up 165,0"}, "commit 160,0; click"},
        // The same direction twice needs the pause or the fixed length.
        {"same direction, fixed", "fixed=150 stroke=1000",
         {"150,0", "down 150,0", "300,0", "up 300,0"}, "commit 150,0; commit 300,0"},
        // Hidden, a stroke that pauses shows nothing; the next level's delay
        // counts from its commit, and shows it where that stroke began.
        {"delay, two levels", "hidden delay=300",
         {"160,0", "+100", "down 160,0", "+299", "+1"}, "commit 160,0; show at 160,0"},
        {"delay, a fast stroke", "hidden delay=300",
         {"160,0", "+100", "down 160,0", "160,160", "up 160,160"}, "commit 160,0; release 160,160"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(play(c.setup, c.steps), c.outcomes);
    }
}

TEST(MarkingGesture, TheTimerWaitsOnlyForWhatCanHappen) {
    Gesture gesture;
    Gesture::Clock::time_point start{};
    Gesture::Clock::time_point due;
    MarkingThresholds limits;
    EXPECT_FALSE(gesture.deadline(due)) << "no stroke";
    gesture.begin({0, 0}, start, limits, true);
    EXPECT_FALSE(gesture.deadline(due)) << "held still, the ring shown";
    gesture.motion({100, 0}, start + milliseconds(10));
    EXPECT_FALSE(gesture.deadline(due)) << "short of the minimum stroke";
    gesture.motion({150, 0}, start + milliseconds(20));
    ASSERT_TRUE(gesture.deadline(due));
    EXPECT_EQ(due, start + milliseconds(120));
    EXPECT_EQ(gesture.expire(start + milliseconds(119)).kind, Gesture::Outcome::Nothing);
    EXPECT_EQ(gesture.expire(start + milliseconds(120)).kind, Gesture::Outcome::Commit);
    EXPECT_EQ(gesture.state(), Gesture::State::Committed);
    EXPECT_FALSE(gesture.deadline(due)) << "committed";
    // Nothing moves it on from there until the window decides.
    EXPECT_EQ(gesture.motion({300, 0}, start + milliseconds(200)).kind, Gesture::Outcome::Nothing);
    EXPECT_EQ(gesture.release({300, 0}, start + milliseconds(200)).kind, Gesture::Outcome::Nothing);

    limits.delay = 300;
    gesture.begin({0, 0}, start, limits, false);
    ASSERT_TRUE(gesture.deadline(due));
    EXPECT_EQ(due, start + milliseconds(300));
    gesture.motion({150, 0}, start + milliseconds(20));
    ASSERT_TRUE(gesture.deadline(due));
    EXPECT_EQ(due, start + milliseconds(120)) << "the earlier of pause and display";
    gesture.end();
    EXPECT_FALSE(gesture.deadline(due)) << "cancelled";
}

}  // namespace
