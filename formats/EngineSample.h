#pragma once

// The one rule that turns a recording's float samples (nominally -1..1) into the engine's 16-bit
// samples, shared by the adapter's wrapper and the simulated detector so both hear the same audio.

#include <cmath>
#include <cstdint>

namespace KovraFormats {

// Clamped to [-1, 1], scaled in single precision, rounded half away from zero; NaN gives 0.
inline int16_t FloatToEngineSample(float sample) {
    if (std::isnan(sample)) {
        return 0;
    }
    const float clamped = sample > 1.0f ? 1.0f : (sample < -1.0f ? -1.0f : sample);
    const float scaled = clamped * 32767.0f;
    const float rounded = scaled > 0.0f ? scaled + 0.5f : scaled - 0.5f;
    return static_cast<int16_t>(static_cast<int32_t>(rounded));
}

}  // namespace KovraFormats
