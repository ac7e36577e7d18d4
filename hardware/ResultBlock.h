#pragma once

// What the detector reports when it fires, and the result block it hands the host for it
// (laid out by formats/DetectionResult.h as the adapter's ParseDetectionResultData reads it).
// Start and end count 100-nanosecond units from the start of the audio.

#include <windows.h>

#include <cstdint>
#include <vector>

namespace KovraHardware {

constexpr uint16_t kFirmwareKeywordId = 1;

struct DetectionReport {
    uint64_t keywordStart = 0;  // 100 ns units
    uint64_t keywordEnd = 0;    // 100 ns units
    uint16_t keywordId = kFirmwareKeywordId;
    float score = 0.0f;  // engine score
};

// Samples at 16 kHz to 100 ns units.
constexpr uint64_t SamplesToHundredNanoseconds(uint64_t samples) { return samples * 625u; }

// A whole result block: Size 60, the pattern type, the report's fields, the score in 1/256 units.
std::vector<uint8_t> WriteResultBlock(const GUID& patternType, const DetectionReport& report);

}  // namespace KovraHardware
