#pragma once

// What one frame of a causal convolution multiplies, as the kernels take it (Kernels.h). A plain
// struct with no library types, so that every instruction set's build may include it.

#include <cstdint>

namespace Kwov {

struct FrameInputs {
    const float* const* segments;  // count vectors of length values; W's column block k multiplies segments[k]
    uint32_t count;
    uint32_t length;
    bool relu;                        // y = max(y, 0) after the product
    const float* residual = nullptr;  // rows values added last, or none
};

}  // namespace Kwov
