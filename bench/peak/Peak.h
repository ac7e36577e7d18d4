#pragma once

// The machine's measured peak for each instruction set the engine's kernels are built for.

#include <cstdint>

namespace KovraBench::peak {
namespace baseline {
double Flops(uint64_t iterations);
float Run(uint64_t iterations, float seed);
}  // namespace baseline
namespace avx2fma {
double Flops(uint64_t iterations);
float Run(uint64_t iterations, float seed);
}  // namespace avx2fma
}  // namespace KovraBench::peak
