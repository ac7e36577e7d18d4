// Compiled with -mavx2 -mfma -ffp-contract=fast.
#include <cstdint>

namespace KovraBench::peak::Avx2Fma {
typedef float Vec __attribute__((vector_size(32)));
#include "PeakBody.h"
}  // namespace KovraBench::peak::Avx2Fma
