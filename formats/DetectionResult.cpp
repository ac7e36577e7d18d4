/*
 * Converts between a struct of detection fields and the fixed-size result block. The fixed-extent
 * spans carry the length in the type, so neither direction checks it at run time.
 */
#include "formats/DetectionResult.h"

#include <algorithm>

#include "formats/ByteOrder.h"
#include "formats/GuidBytes.h"

namespace KovraFormats {

void WriteResultBlock(std::span<uint8_t, kResultBlockSize> block, const ResultBlockFields& fields) {
    std::fill(block.begin(), block.end(), uint8_t{0});
    uint8_t* at = block.data();
    WriteLittle32(at + ResultOffset::kSize, fields.size);
    WriteGuid(at + ResultOffset::kPatternType, fields.patternType);
    WriteLittle64(at + ResultOffset::kKeywordStart, fields.keywordStart);
    WriteLittle64(at + ResultOffset::kKeywordEnd, fields.keywordEnd);
    WriteLittle16(at + ResultOffset::kKeywordId, fields.keywordId);
    // The one field with its high byte first: 384 units (a score of 1.5) are stored as 01 80.
    WriteBig16(at + ResultOffset::kKpdScore, fields.kpdScore);
}

ResultBlockFields ReadResultBlock(std::span<const uint8_t, kResultBlockSize> block) {
    const uint8_t* at = block.data();
    // Positional initialisation, so the order here must follow the declaration order of
    // ResultBlockFields.
    return ResultBlockFields{
        ReadLittle32(at + ResultOffset::kSize),         ReadGuid(at + ResultOffset::kPatternType),
        ReadLittle64(at + ResultOffset::kKeywordStart), ReadLittle64(at + ResultOffset::kKeywordEnd),
        ReadLittle16(at + ResultOffset::kKeywordId),    ReadBig16(at + ResultOffset::kKpdScore)};
}

}  // namespace KovraFormats
