// The kernels for any x86-64 processor.
#include <cstddef>
#include <cstdint>

#include "kernels/KernelInputs.h"

namespace Kwov::Kernels::Baseline {
#define KWOV_KERNEL_LANES 4
#include "kernels/LanesBody.h"
#include "kernels/MatVecBody.h"
#include "kernels/ColumnsBody.h"
}  // namespace Kwov::Kernels::Baseline
