#pragma once

// Float samples (nominally -1..1) to the engine's 16-bit samples, rounded the way the adapter's
// wrapper rounds them, so the detector hears what verification hears.

#include <cmath>
#include <cstdint>

namespace KovraHardware {

inline int16_t FloatToEngineSample(float sample) {
    if (std::isnan(sample)) {
        return 0;
    }
    const float clamped = sample > 1.0f ? 1.0f : (sample < -1.0f ? -1.0f : sample);
    const float scaled = clamped * 32767.0f;
    return static_cast<int16_t>(scaled > 0.0f ? scaled + 0.5f : scaled - 0.5f);
}

}  // namespace KovraHardware
