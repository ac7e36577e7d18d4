#pragma once

// Each instruction set's build of the kernels (kernels/Baseline.cpp, kernels/Avx2Fma.cpp).

#include <cstdint>

#include "KernelInputs.h"

namespace Kwov::Kernels {
namespace Baseline {
void ConvFrame(const float* w, const FrameInputs& in, const float* bias, float* y, uint32_t rows);
}
namespace Avx2Fma {
void ConvFrame(const float* w, const FrameInputs& in, const float* bias, float* y, uint32_t rows);
}
}  // namespace Kwov::Kernels
