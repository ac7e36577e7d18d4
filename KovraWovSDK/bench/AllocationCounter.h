#pragma once

// Counts live heap bytes of the whole process (the engine library's allocations included),
// so a benchmark can report a session's memory.

#include <cstddef>

namespace Kwov::Bench {

size_t LiveBytes();
size_t PeakBytes();
void ResetPeak();

}  // namespace Kwov::Bench
