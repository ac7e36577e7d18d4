// The kernels for any x86-64 processor.
#include <cstddef>
#include <cstdint>

#include "KernelInputs.h"

namespace Kwov::Kernels::Baseline {
#include "MatVecBody.h"
}  // namespace Kwov::Kernels::Baseline
