#pragma once

// Each instruction set's build of the kernels (kernels/Baseline.cpp, kernels/Avx2Fma.cpp).

#include <cstdint>

namespace Kwov::Kernels {
namespace Baseline {
void MatVec(const float* w, const float* x, const float* bias, float* y, uint32_t rows, uint32_t cols);
}
namespace Avx2Fma {
void MatVec(const float* w, const float* x, const float* bias, float* y, uint32_t rows, uint32_t cols);
}
}  // namespace Kwov::Kernels
