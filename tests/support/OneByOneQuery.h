// The window details of the batched query read through the one-window
// functions, request after request: what the batch must equal, and its
// baseline in the benchmarks.
#pragma once

#include "wm/WindowQuery.h"

#include <vector>

namespace RondureTest {

std::vector<Rondure::WindowManager::WindowDetails>
queryWindowsOneByOne(Display *display, const std::vector<unsigned long> &windows);

}  // namespace RondureTest
