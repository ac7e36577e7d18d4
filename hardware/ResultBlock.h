#pragma once

// The block the detector hands the host when it fires, laid out as the adapter's
// ParseDetectionResultData reads it (60 bytes, little-endian unless noted):
//   0 Size, 4 PatternType, 28 KeywordStart (u64), 36 KeywordEnd (u64), 48 KeywordIdFw (u16),
//   52 KPD score (u16, big-endian, 1/256 units); every other byte is zero.
// Start and end count 100-nanosecond units from the start of the audio.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace KovraHardware {

constexpr size_t kResultBlockSize = 60;
constexpr uint16_t kFirmwareKeywordId = 1;

struct DetectionReport {
    uint64_t keywordStart = 0;  // 100 ns units
    uint64_t keywordEnd = 0;    // 100 ns units
    uint16_t keywordId = kFirmwareKeywordId;
    float score = 0.0f;         // engine score
};

// The engine score in 1/256 units, rounded, clamped to 0..65535; NaN gives 0.
uint16_t ScoreToFirmwareUnits(float score);

// Samples at 16 kHz to 100 ns units.
constexpr uint64_t SamplesToHundredNanoseconds(uint64_t samples) { return samples * 625u; }

std::vector<uint8_t> WriteResultBlock(const GUID& patternType, const DetectionReport& report);

// What a host may read back from a result block of at least kResultBlockSize bytes.
struct ResultBlockFields {
    uint32_t size;
    GUID patternType;
    uint64_t keywordStart;
    uint64_t keywordEnd;
    uint16_t keywordId;
    uint16_t kpdScore;  // 1/256 units
};
ResultBlockFields ReadResultBlock(std::span<const uint8_t, kResultBlockSize> block);

}  // namespace KovraHardware
