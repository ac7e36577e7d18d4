#pragma once

// The one rule that turns a recording's float samples (nominally -1..1) into the engine's 16-bit
// samples, shared by the adapter's wrapper and the simulated detector so both hear the same audio.

#include <cstddef>
#include <cstdint>

namespace KovraFormats {

// Clamped to [-1, 1], scaled in single precision, rounded half away from zero; NaN gives 0.
// Written as selects without branches, so that a loop over samples vectorises.
inline int16_t FloatToEngineSample(float sample) {
    float clamped = sample > 1.0f ? 1.0f : sample;  // NaN fails every comparison and passes through
    clamped = clamped < -1.0f ? -1.0f : clamped;
    clamped = clamped == clamped ? clamped : 0.0f;  // NaN is the only value unequal to itself
    const float scaled = clamped * 32767.0f;
    const float rounded = scaled + (scaled > 0.0f ? 0.5f : -0.5f);
    return static_cast<int16_t>(static_cast<int32_t>(rounded));
}

// count float samples, read from bytes without alignment (as a recording's buffer holds them),
// to engine samples by the rule above.
void FloatBytesToEngineSamples(const uint8_t* floatBytes, size_t count, int16_t* samples);

}  // namespace KovraFormats
