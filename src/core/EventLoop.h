// The daemon's one wait, as a table: descriptors with their handlers, timers
// with their deadlines, and one select over them.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace Rondure {

class EventLoop {
public:
    using Clock = std::chrono::steady_clock;
    using Handler = std::function<void()>;

    // A deadline that can be armed and disarmed; its handler runs once the
    // deadline has passed, and the timer is disarmed first (the handler may
    // arm it again).
    class Timer {
    public:
        void arm(Clock::time_point at) {
            deadline = at;
            isArmed = true;
        }
        void disarm() { isArmed = false; }
        bool armed() const { return isArmed; }
        Clock::time_point due() const { return deadline; }

    private:
        friend class EventLoop;
        Timer(Handler onDue, bool yields) : handler(std::move(onDue)), yieldsToQueued(yields) {}
        Handler handler;
        bool yieldsToQueued;
        bool isArmed = false;
        Clock::time_point deadline;
    };

    // `handler` runs when `descriptor` is readable. A source that reads
    // ahead (the X connection with its event queue) says through `queued`
    // that it holds input already: then it is served without a wait.
    void watch(int descriptor, Handler handler, std::function<bool()> queued = nullptr);
    // A timer, disarmed. With `yieldsToQueued` it does not count as due
    // while a source holds input: what was sent before the deadline is
    // handled first.
    Timer &addTimer(Handler handler, bool yieldsToQueued = false);

    // One pass, then back to the caller (who tests its flags):
    // - the first due timer, in the order added, runs;
    // - else the first source that holds input runs once;
    // - else one select, without a time-out unless a timer is armed, then
    //   the handlers of the readable descriptors in the order added.
    // A signal ends the wait early. False when the wait failed otherwise.
    bool runOnce();

private:
    struct Source {
        int descriptor;
        Handler handler;
        std::function<bool()> queued;
    };
    bool anyQueued(const Source **which) const;

    std::vector<Source> sources;
    std::vector<std::unique_ptr<Timer>> timers;
};

}  // namespace Rondure
