// The kernels for processors with AVX2 and FMA (compiled with -mavx2 -mfma -ffp-contract=fast).
#include <cstddef>
#include <cstdint>

#include "kernels/KernelInputs.h"

namespace Kwov::Kernels::Avx2Fma {
#define KWOV_KERNEL_LANES 8
#include "kernels/LanesBody.h"
#include "kernels/MatVecBody.h"
#include "kernels/ColumnsBody.h"
}  // namespace Kwov::Kernels::Avx2Fma
