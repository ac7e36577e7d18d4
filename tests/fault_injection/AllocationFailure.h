#pragma once

// Fails one chosen allocation: this executable replaces the global operator new and delete
// (every form) and the task allocator's CoTaskMemAlloc, for itself and for every library it
// loads. Between Start and Stop the allocations are counted, and the n-th one fails the way
// its allocator reports failure: std::bad_alloc from a throwing new, null from the others.
// Allocations made with malloc by other libraries (kissfft, libstdc++'s own pools) are not seen.
#include <cstdint>

namespace AllocationFailure {

// Counts from now on; the failAt-th allocation (1-based) fails, none when failAt is 0.
void Start(uint64_t failAt);
// Stops counting; the number of allocations seen since Start.
uint64_t Stop();

}  // namespace AllocationFailure
