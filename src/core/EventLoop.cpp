// One pass of the daemon's loop: due timers, queued input, else one select.
#include "core/EventLoop.h"

#include <algorithm>
#include <cerrno>
#include <sys/select.h>

namespace Rondure {

// A negative descriptor is dropped silently, because FD_SET in runOnce() has no place for one. The
// order of these calls decides which source is served first.
void EventLoop::watch(int descriptor, Handler handler, std::function<bool()> queued) {
    if (descriptor >= 0)
        sources.push_back(Source{descriptor, std::move(handler), std::move(queued)});
}

// Each timer has its own allocation, so the returned reference stays valid when the vector grows.
EventLoop::Timer &EventLoop::addTimer(Handler handler, bool yieldsToQueued) {
    timers.push_back(std::unique_ptr<Timer>(new Timer(std::move(handler), yieldsToQueued)));
    return *timers.back();
}

bool EventLoop::anyQueued(const Source **which) const {
    for (const Source &source : sources) {
        if (source.queued && source.queued()) {
            if (which)
                *which = &source;
            return true;
        }
    }
    return false;
}

bool EventLoop::runOnce() {
    const Clock::time_point now = Clock::now();
    for (const std::unique_ptr<Timer> &timer : timers) {
        // A due timer that yields stays armed when skipped here; a later pass runs it once no
        // source holds input.
        if (!timer->isArmed || now < timer->deadline || (timer->yieldsToQueued && anyQueued(nullptr)))
            continue;
        timer->isArmed = false;
        timer->handler();
        return true;
    }
    const Source *ready = nullptr;
    if (anyQueued(&ready)) {
        ready->handler();
        return true;
    }

    fd_set readable;
    FD_ZERO(&readable);
    // Without sources this stays -1, and select gets 0 descriptors and merely sleeps.
    int highest = -1;
    for (const Source &source : sources) {
        FD_SET(source.descriptor, &readable);
        highest = std::max(highest, source.descriptor);
    }
    // A time-out only until the first deadline: a loop with nothing armed
    // sleeps until something comes.
    bool timed = false;
    Clock::time_point first;
    for (const std::unique_ptr<Timer> &timer : timers) {
        if (timer->isArmed && (!timed || timer->deadline < first)) {
            first = timer->deadline;
            timed = true;
        }
    }
    timeval limit{0, 0};
    if (timed) {
        // Rounded up, since 300 ns cut to 0 would make select return at once and the loop spin
        // until the deadline. 1500000 microseconds become 1 s and 500000; a deadline already past
        // leaves the limit at zero, a mere poll.
        const long long micro = std::chrono::ceil<std::chrono::microseconds>(first - Clock::now()).count();
        if (micro > 0) {
            limit.tv_sec = time_t(micro / 1000000);
            limit.tv_usec = suseconds_t(micro % 1000000);
        }
    }
    const int count = select(highest + 1, &readable, nullptr, nullptr, timed ? &limit : nullptr);
    // After an error the set says nothing about readiness, so no handler may run even for EINTR.
    if (count < 0)
        return errno == EINTR;
    // The timer is left to the next pass, which finds it due.
    if (count == 0)
        return true;
    for (const Source &source : sources)
        if (FD_ISSET(source.descriptor, &readable))
            source.handler();
    return true;
}

}  // namespace Rondure
