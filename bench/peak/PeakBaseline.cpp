/*
 * Builds the shared multiply-add loop for 16-byte vectors, four float lanes each.
 */
#include <cstdint>

namespace KovraBench::peak::Baseline {
typedef float Vec __attribute__((vector_size(16)));
#include "PeakBody.h"
}  // namespace KovraBench::peak::Baseline
