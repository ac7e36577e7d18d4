// The kernels for processors with AVX-512 (compiled with -mavx512f -mavx512vl -mfma
// -ffp-contract=fast): the same multiply-adds as the AVX2 build, twice as wide.
#include <cstddef>
#include <cstdint>

#include "kernels/KernelInputs.h"

namespace Kwov::Kernels::Avx512 {
#define KWOV_KERNEL_LANES 16
#include "kernels/LanesBody.h"
#include "kernels/MatVecBody.h"
#include "kernels/ColumnsBody.h"
}  // namespace Kwov::Kernels::Avx512
