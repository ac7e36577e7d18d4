// Compiled with -mavx512f -mfma -ffp-contract=fast.
#include <cstdint>

namespace KovraBench::peak::Avx512 {
typedef float Vec __attribute__((vector_size(64)));
#include "PeakBody.h"
}  // namespace KovraBench::peak::Avx512
