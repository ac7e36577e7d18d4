#pragma once

// The machine's measured peak for each instruction set the engine's kernels are built for.

#include <cstdint>

namespace KovraBench::peak {
namespace Baseline {
double Flops(uint64_t iterations);
float Run(uint64_t iterations, float seed);
}  // namespace Baseline
namespace Avx2Fma {
double Flops(uint64_t iterations);
float Run(uint64_t iterations, float seed);
}  // namespace Avx2Fma
namespace Avx512 {
double Flops(uint64_t iterations);
float Run(uint64_t iterations, float seed);
}  // namespace Avx512
}  // namespace KovraBench::peak
