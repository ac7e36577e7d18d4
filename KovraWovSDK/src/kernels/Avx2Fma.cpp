// The kernels for processors with AVX2 and FMA (compiled with -mavx2 -mfma -ffp-contract=fast).
#include <cstddef>
#include <cstdint>

namespace kwov::kernels::avx2fma {
#include "MatVecBody.h"
}  // namespace kwov::kernels::avx2fma
