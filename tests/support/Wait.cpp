// Deadline-based polling for tests.
#include "Wait.h"

#include <chrono>
#include <unistd.h>

namespace RondureTest {

// Checks a condition repeatedly, sleeping in between, until it holds or a steady-clock deadline
// passes.
bool waitFor(const std::function<bool()> &condition, double seconds, int pollMicroseconds) {
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::microseconds(static_cast<long>(seconds * 1e6));
    for (;;) {
        // Tested before the deadline, so it runs at least once even for zero seconds.
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        usleep(pollMicroseconds);
    }
}

}  // namespace RondureTest
