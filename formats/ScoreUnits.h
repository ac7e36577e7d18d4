#pragma once

// The one unit of thresholds and reported scores: 1/256 of an engine score. Threshold files hold
// scores; the arming block carries a 32-bit signed threshold and the detection result block a
// 16-bit score in these units.

#include <cstdint>

namespace KovraFormats {

constexpr double kUnitsPerScore = 256.0;

// A score in 1/256 units, rounded half away from zero and not bounded: the caller decides what
// fits its field. NaN stays NaN.
double ScoreToUnits(double score);

// Units back to a score; exact for every 32-bit value.
constexpr double ScoreFromUnits(int64_t units) { return static_cast<double>(units) / kUnitsPerScore; }

// The detection result block's 16-bit score: rounded, clamped to 0..65535; NaN gives 0.
uint16_t ScoreToFirmwareUnits(float score);

}  // namespace KovraFormats
