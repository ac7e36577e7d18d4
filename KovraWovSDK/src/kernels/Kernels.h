#pragma once

// The hot kernels of the network and of the speech embedding, built for the x86-64 baseline, for
// AVX2 with FMA and for AVX-512; the build for the processor at hand is chosen once, at first
// use, from what the processor reports. AVX2 and AVX-512 compute every output with the same
// multiply-adds in the same order, so their results are the same bits.

#include <cstdint>

#include "kernels/KernelInputs.h"

namespace Kwov {

enum class KernelPath { Baseline, Avx2Fma, Avx512 };

// y = W·x + bias. W has `rows` x `cols` values stored column by column (column j, the weights
// of x[j], is rows contiguous floats). y must not overlap W, x or bias.
void MatVec(const float* w, const float* x, const float* bias, float* y, uint32_t rows, uint32_t cols);
// One frame of a causal convolution: y = W·[segments...] + bias, then the ReLU and the residual
// as `in` asks, in one pass over W (rows x count·length, stored as for MatVec). y must not
// overlap W, the inputs, bias or the residual.
void ConvFrame(const float* w, const FrameInputs& in, const float* bias, float* y, uint32_t rows);
// n output positions of a convolution over gathered inputs: Y = W·X + bias, W rows x depth as
// for MatVec, X depth x n and Y rows x n, both column by column. Y must not overlap W, X or bias.
void ConvColumns(const float* w, const float* x, const float* bias, float* y, uint32_t rows, uint32_t depth,
                 uint32_t n);

bool KernelPathSupported(KernelPath path);
KernelPath ActiveKernelPath();
// For tests and benchmarks: false (and no change) when the processor lacks the instructions.
bool UseKernelPath(KernelPath path);
const char* KernelPathName(KernelPath path);

}  // namespace Kwov
