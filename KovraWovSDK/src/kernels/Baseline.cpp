// The kernels for any x86-64 processor.
#include <cstddef>
#include <cstdint>

namespace kwov::kernels::baseline {
#include "MatVecBody.h"
}  // namespace kwov::kernels::baseline
