/*
 * Declares one pair of kernels per instruction set under identical signatures, so that the
 * dispatcher can hold any build's pair in the same two function pointers. A signature changed here
 * must change in all three namespaces, in the shared kernel bodies and in the dispatcher's pointer
 * types. Call a wider build only after checking that the processor supports it.
 */
#pragma once

// Each instruction set's build of the kernels (kernels/Baseline.cpp, kernels/Avx2Fma.cpp, kernels/Avx512.cpp).

#include <cstdint>

#include "kernels/KernelInputs.h"

namespace Kwov::Kernels {
namespace Baseline {
void ConvFrame(const float* w, const FrameInputs& in, const float* bias, float* y, uint32_t rows);
void ConvColumns(const float* w, const float* x, const float* bias, float* y, uint32_t rows, uint32_t depth,
                 uint32_t n);
}  // namespace Baseline
namespace Avx2Fma {
void ConvFrame(const float* w, const FrameInputs& in, const float* bias, float* y, uint32_t rows);
void ConvColumns(const float* w, const float* x, const float* bias, float* y, uint32_t rows, uint32_t depth,
                 uint32_t n);
}  // namespace Avx2Fma
namespace Avx512 {
void ConvFrame(const float* w, const FrameInputs& in, const float* bias, float* y, uint32_t rows);
void ConvColumns(const float* w, const float* x, const float* bias, float* y, uint32_t rows, uint32_t depth,
                 uint32_t n);
}  // namespace Avx512
}  // namespace Kwov::Kernels
