#pragma once

// The block the detector hands the host when it fires (60 bytes, little-endian unless noted):
//   0 Size, 4 PatternType, 28 KeywordStart (u64), 36 KeywordEnd (u64), 48 KeywordIdFw (u16),
//   52 KPD score (u16, big-endian, 1/256 units); no other byte is read, the writer zeroes them.
// The 64-bit fields sit on 4-byte boundaries only.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace KovraFormats {

constexpr size_t kResultBlockSize = 60;

namespace ResultOffset {
constexpr size_t kSize = 0;
constexpr size_t kPatternType = 4;
constexpr size_t kKeywordStart = 28;
constexpr size_t kKeywordEnd = 36;
constexpr size_t kKeywordId = 48;
constexpr size_t kKpdScore = 52;  // big-endian
}  // namespace ResultOffset

struct ResultBlockFields {
    uint32_t size;
    GUID patternType;
    uint64_t keywordStart;
    uint64_t keywordEnd;
    uint16_t keywordId;
    uint16_t kpdScore;  // 1/256 units
};

// Lays out every byte of a result block; `fields.size` goes into the Size field as given.
void WriteResultBlock(std::span<uint8_t, kResultBlockSize> block, const ResultBlockFields& fields);

ResultBlockFields ReadResultBlock(std::span<const uint8_t, kResultBlockSize> block);

}  // namespace KovraFormats
