// Waiting for effects with a deadline instead of sleeping for fixed times.
#pragma once

#include <functional>
#include <string>

namespace RondureTest {

// Polls `condition` until it holds or `seconds` pass; returns whether it held.
bool waitFor(const std::function<bool()> &condition, double seconds = 5.0,
             int pollMicroseconds = 2000);

}  // namespace RondureTest
