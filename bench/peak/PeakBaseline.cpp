#include <cstdint>

namespace KovraBench::peak::baseline {
typedef float Vec __attribute__((vector_size(16)));
#include "PeakBody.h"
}  // namespace KovraBench::peak::baseline
