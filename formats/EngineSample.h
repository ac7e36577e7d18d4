#pragma once

// The one rule that turns a recording's float samples (nominally -1..1) into the engine's 16-bit
// samples, shared by the adapter's wrapper and the simulated detector so both hear the same audio.

#include <bit>
#include <cstddef>
#include <cstdint>

namespace KovraFormats {

// The engine hears mono audio at this rate, and so does everything that feeds it: the format the
// adapter offers its host, the simulated detector and kwd.
constexpr uint32_t kEngineSampleRate = 16000;

// Clamped to [-1, 1], scaled in single precision, rounded half away from zero; NaN gives 0.
// Worked on the magnitude's bits, with selects and no branches, so that a loop over samples
// vectorises; the sign goes back on last, which is exact because rounding is symmetric.
// Always inlined: the array conversion is also built for wider instruction sets, and an
// out-of-line copy from such a build must never be what other callers link to.
[[gnu::always_inline]] inline int16_t FloatToEngineSample(float sample) {
    constexpr int32_t oneBits = 0x3f800000;       // 1.0f
    constexpr int32_t infinityBits = 0x7f800000;  // any magnitude above it is a NaN
    const auto bits = std::bit_cast<uint32_t>(sample);
    const auto magnitude = static_cast<int32_t>(bits & 0x7fffffffu);
    const int32_t clamped = magnitude > infinityBits ? 0 : (magnitude > oneBits ? oneBits : magnitude);
    const float scaled = std::bit_cast<float>(clamped) * 32767.0f;
    const auto rounded = static_cast<int32_t>(scaled + 0.5f);
    return static_cast<int16_t>((bits >> 31) != 0 ? -rounded : rounded);
}

// count float samples, read from bytes without alignment (as a recording's buffer holds them),
// to engine samples by the rule above; built for the baseline, AVX2 and AVX-512, the widest
// the processor reports is chosen at first use.
void FloatBytesToEngineSamples(const uint8_t* floatBytes, size_t count, int16_t* samples);

}  // namespace KovraFormats
