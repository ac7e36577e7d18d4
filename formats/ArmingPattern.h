#pragma once

// The arming block the adapter builds and the host downloads to the detector, little-endian,
// every field 4-byte aligned:
//   0 Size (44 + model size), 4 PatternType (GUID), 20 Signature 0xAA550001,
//   24 KPD threshold (32-bit signed, 1/256 units), 28 0x7FFFFFFF, 32 and 36 zero,
//   40 ModelSize, 44 the model bytes.

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace KovraFormats {

constexpr size_t kArmingHeaderSize = 44;
constexpr uint32_t kArmingSignature = 0xAA550001u;
constexpr uint32_t kArmingLimit = 0x7FFFFFFFu;

namespace ArmingOffset {
constexpr size_t kSize = 0;
constexpr size_t kPatternType = 4;
constexpr size_t kSignature = 20;
constexpr size_t kKpdThreshold = 24;
constexpr size_t kLimit = 28;
constexpr size_t kModelSize = 40;
}  // namespace ArmingOffset

struct ArmingHeader {
    uint32_t size = 0;
    GUID patternType{};
    uint32_t signature = 0;
    int32_t kpdThreshold = 0;  // 1/256 units
    uint32_t modelSize = 0;
};

// Lays out the 44 bytes before a model of `modelSize` bytes; `blockSize` is the whole block.
void WriteArmingHeader(uint8_t* block, uint32_t blockSize, const GUID& patternType, int32_t kpdThreshold,
                       uint32_t modelSize);

// Reads the fields of a header of at least kArmingHeaderSize bytes; checks nothing.
ArmingHeader ReadArmingHeader(const uint8_t* block);

}  // namespace KovraFormats
