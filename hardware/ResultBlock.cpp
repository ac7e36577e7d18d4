/*
 * Turns a detection report into a freshly allocated, zero-filled result block, converting the
 * engine score to firmware units on the way.
 */
#include "hardware/ResultBlock.h"

#include <span>

#include "formats/DetectionResult.h"
#include "formats/ScoreUnits.h"

namespace KovraHardware {

using namespace KovraFormats;

std::vector<uint8_t> WriteResultBlock(const GUID& patternType, const DetectionReport& report) {
    std::vector<uint8_t> block(kResultBlockSize, 0);
    const ResultBlockFields fields{
        static_cast<uint32_t>(kResultBlockSize), patternType, report.keywordStart, report.keywordEnd, report.keywordId,
        ScoreToFirmwareUnits(report.score)};
    // The span and fields arguments select the layout writer, so this is not a recursive call.
    WriteResultBlock(std::span<uint8_t, kResultBlockSize>(block.data(), kResultBlockSize), fields);
    return block;
}

}  // namespace KovraHardware
