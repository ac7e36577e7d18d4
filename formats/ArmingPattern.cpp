/*
 * Writes and reads the fixed header in front of a model, field by field at named offsets, so the
 * layout depends on neither struct padding nor host byte order. The model bytes themselves are
 * left to the caller.
 */
#include "formats/ArmingPattern.h"

#include <cstring>

#include "formats/ByteOrder.h"
#include "formats/GuidBytes.h"

namespace KovraFormats {

void WriteArmingHeader(uint8_t* block, uint32_t blockSize, const GUID& patternType, int32_t kpdThreshold,
                       uint32_t modelSize) {
    // Covers the two reserved words that no write below touches.
    std::memset(block, 0, kArmingHeaderSize);
    WriteLittle32(block + ArmingOffset::kSize, blockSize);
    WriteGuid(block + ArmingOffset::kPatternType, patternType);
    WriteLittle32(block + ArmingOffset::kSignature, kArmingSignature);
    // The cast keeps the two's complement bits: -256 (a score of -1.0) is stored as 0xFFFFFF00 and
    // reads back as -256.
    WriteLittle32(block + ArmingOffset::kKpdThreshold, static_cast<uint32_t>(kpdThreshold));
    WriteLittle32(block + ArmingOffset::kLimit, kArmingLimit);
    WriteLittle32(block + ArmingOffset::kModelSize, modelSize);
}

ArmingHeader ReadArmingHeader(const uint8_t* block) {
    ArmingHeader header;
    header.size = ReadLittle32(block + ArmingOffset::kSize);
    header.patternType = ReadGuid(block + ArmingOffset::kPatternType);
    header.signature = ReadLittle32(block + ArmingOffset::kSignature);
    header.kpdThreshold = static_cast<int32_t>(ReadLittle32(block + ArmingOffset::kKpdThreshold));
    header.modelSize = ReadLittle32(block + ArmingOffset::kModelSize);
    return header;
}

}  // namespace KovraFormats
