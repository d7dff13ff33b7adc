// Counts calls of the global operator new, for checks that a path stays off the heap.
#pragma once

namespace RondureTest {

// Starts counting from zero.
void startCountingAllocations();
// Stops counting and returns the number of allocations since the start.
long stopCountingAllocations();

}  // namespace RondureTest
