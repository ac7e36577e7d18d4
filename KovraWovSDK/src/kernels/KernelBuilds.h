#pragma once

// Each instruction set's build of the kernels (kernels/Baseline.cpp, kernels/Avx2Fma.cpp).

#include <cstdint>

namespace kwov::kernels {
namespace baseline {
void MatVec(const float* w, const float* x, const float* bias, float* y, uint32_t rows, uint32_t cols);
}
namespace avx2fma {
void MatVec(const float* w, const float* x, const float* bias, float* y, uint32_t rows, uint32_t cols);
}
}  // namespace kwov::kernels
