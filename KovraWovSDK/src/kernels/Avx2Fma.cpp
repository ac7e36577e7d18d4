// The kernels for processors with AVX2 and FMA (compiled with -mavx2 -mfma -ffp-contract=fast).
#include <cstddef>
#include <cstdint>

#include "KernelInputs.h"

namespace Kwov::Kernels::Avx2Fma {
#define KWOV_KERNEL_LANES 8
#include "MatVecBody.h"
}  // namespace Kwov::Kernels::Avx2Fma
