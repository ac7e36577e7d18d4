// The kernels for any x86-64 processor.
#include <cstddef>
#include <cstdint>

#include "KernelInputs.h"

namespace Kwov::Kernels::Baseline {
#define KWOV_KERNEL_LANES 4
#include "LanesBody.h"
#include "MatVecBody.h"
#include "ColumnsBody.h"
}  // namespace Kwov::Kernels::Baseline
