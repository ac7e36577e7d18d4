#pragma once

// Each instruction set's build of the array conversion (flags in formats/CMakeLists.txt).

#include <cstddef>
#include <cstdint>

namespace KovraFormats::SampleBuilds {
namespace Baseline {
void FloatBytesToEngineSamples(const uint8_t* floatBytes, size_t count, int16_t* samples);
}
namespace Avx2 {
void FloatBytesToEngineSamples(const uint8_t* floatBytes, size_t count, int16_t* samples);
}
namespace Avx512 {
void FloatBytesToEngineSamples(const uint8_t* floatBytes, size_t count, int16_t* samples);
}
}  // namespace KovraFormats::SampleBuilds
