// The loop's table on its own: descriptors, queued input and timers, with
// pipes for descriptors and no X server.
#include <gtest/gtest.h>

#include "core/EventLoop.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>

using namespace Rondure;

namespace {

using Clock = EventLoop::Clock;

struct Pipe {
    int ends[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0); }
    ~Pipe() {
        close(ends[0]);
        close(ends[1]);
    }
    int readable() const { return ends[0]; }
    void put() const { EXPECT_EQ(write(ends[1], "x", 1), 1); }
    // Reads until the pipe is empty. O_NONBLOCK makes that last read fail instead of blocking,
    // which is what ends the loop.
    void take() const {
        char c;
        while (read(ends[0], &c, 1) == 1) {
        }
    }
};

}  // namespace

TEST(LoopTable, ReadableDescriptorsRunInTheirOrderAndQueuedInputIsServedWithoutAWait) {
    // Declared before the loop, so the descriptors it watches are closed only after it is
    // destroyed.
    Pipe first, second, queuedPipe;
    std::string ran;
    int queued = 0;
    EventLoop loop;
    // Watched in the opposite order to the writes below, so the expected "second first" can only
    // come from the order of registration.
    loop.watch(second.readable(), [&] { second.take(), ran += "second "; });
    loop.watch(first.readable(), [&] { first.take(), ran += "first "; });
    // Nothing is ever written to this pipe, so its handler can run only because the predicate
    // reports queued input.
    loop.watch(queuedPipe.readable(), [&] { --queued, ran += "queued "; }, [&] { return queued > 0; });

    first.put();
    second.put();
    ASSERT_TRUE(loop.runOnce());
    EXPECT_EQ(ran, "second first ");

    // Input held already comes first, one at a time, and nothing readable
    // is looked at meanwhile.
    ran.clear();
    queued = 2;
    first.put();
    ASSERT_TRUE(loop.runOnce());
    ASSERT_TRUE(loop.runOnce());
    EXPECT_EQ(ran, "queued queued ");
    // With queued down from 2 to 0, this pass reaches the byte that has waited in first.
    ASSERT_TRUE(loop.runOnce());
    EXPECT_EQ(ran, "queued queued first ");
}

TEST(LoopTable, TheFirstDueTimerRunsAloneAndAYieldingOneWaitsForQueuedInput) {
    int queued = 0;
    std::string ran;
    Pipe source;
    EventLoop loop;
    loop.watch(source.readable(), [&] { --queued, ran += "input "; }, [&] { return queued > 0; });
    // The true makes this timer yield to queued input; tick is added without it.
    EventLoop::Timer &deadline = loop.addTimer([&] { ran += "deadline "; }, true);
    EventLoop::Timer &tick = loop.addTimer([&] { ran += "tick "; });
    const Clock::time_point past = Clock::now() - std::chrono::milliseconds(1);

    deadline.arm(past);
    tick.arm(past);
    queued = 1;
    // Both timers are due at the same instant and deadline was added first, yet tick runs. The
    // next pass takes queued from 1 to 0, and the third is free for deadline.
    ASSERT_TRUE(loop.runOnce());
    EXPECT_EQ(ran, "tick ") << "the deadline yields to what was queued, the tick does not";
    EXPECT_FALSE(tick.armed());
    ASSERT_TRUE(loop.runOnce());
    ASSERT_TRUE(loop.runOnce());
    EXPECT_EQ(ran, "tick input deadline ");
    EXPECT_FALSE(deadline.armed());

    // Disarmed, it never runs, however late.
    deadline.arm(past);
    deadline.disarm();
    // Were the disarmed deadline still counted, its past due time would end the wait at once.
    tick.arm(Clock::now() + std::chrono::milliseconds(20));
    ASSERT_TRUE(loop.runOnce());
    EXPECT_GE(Clock::now(), tick.due()) << "the wait ended before the first deadline";
    ASSERT_TRUE(loop.runOnce());
    EXPECT_EQ(ran, "tick input deadline tick ");
}

TEST(LoopTable, WithNothingArmedTheWaitLastsUntilADescriptorIsReadable) {
    Pipe wake;
    bool woken = false;
    EventLoop loop;
    loop.watch(wake.readable(), [&] { wake.take(), woken = true; });
    // Never armed, so it must not limit the wait.
    loop.addTimer([] {});
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        wake.put();
    });
    // EXPECT rather than ASSERT: returning here would destroy a thread not yet joined, which
    // terminates the program.
    EXPECT_TRUE(loop.runOnce());
    later.join();
    EXPECT_TRUE(woken) << "the wait ended with nothing to do";
}
