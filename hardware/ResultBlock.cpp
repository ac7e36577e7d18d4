#include "hardware/ResultBlock.h"

#include <cmath>

#include "hardware/ByteOrder.h"
#include "hardware/GuidBytes.h"

namespace KovraHardware {

uint16_t ScoreToFirmwareUnits(float score) {
    if (std::isnan(score)) {
        return 0;
    }
    const double units = std::round(static_cast<double>(score) * 256.0);
    if (units <= 0.0) {
        return 0;
    }
    if (units >= 65535.0) {
        return 65535;
    }
    return static_cast<uint16_t>(units);
}

std::vector<uint8_t> WriteResultBlock(const GUID& patternType, const DetectionReport& report) {
    std::vector<uint8_t> block(kResultBlockSize, 0);
    WriteLittle32(block.data(), static_cast<uint32_t>(kResultBlockSize));
    WriteGuid(block.data() + 4, patternType);
    WriteLittle64(block.data() + 28, report.keywordStart);
    WriteLittle64(block.data() + 36, report.keywordEnd);
    WriteLittle16(block.data() + 48, report.keywordId);
    WriteBig16(block.data() + 52, ScoreToFirmwareUnits(report.score));
    return block;
}

ResultBlockFields ReadResultBlock(std::span<const uint8_t, kResultBlockSize> block) {
    const uint8_t* at = block.data();
    return ResultBlockFields{ReadLittle32(at),      ReadGuid(at + 4),        ReadLittle64(at + 28),
                             ReadLittle64(at + 36), ReadLittle16(at + 48),   ReadBig16(at + 52)};
}

}  // namespace KovraHardware
