/*
 * Looks up one chunk of a model package and takes the refractory period from it, leaving the
 * default wherever the chunk cannot supply it.
 */
#include "hardware/PackageConstants.h"

#include "formats/ByteOrder.h"
#include "formats/EngineImage.h"

namespace KovraHardware {

using KovraFormats::ReadLittle32;

namespace {
constexpr size_t kRefractoryOffset = 4;  // DETC: smoothingFrames, refractoryFrames, flushTailFrames
}  // namespace

PackageConstants ReadPackageConstants(std::span<const uint8_t> package) {
    PackageConstants constants;
    const std::span<const uint8_t> detection = KovraFormats::FindEngineImageChunk(package, "DETC");
    // The field is bytes 4 to 7, so a chunk under 8 bytes keeps the default.
    if (detection.size() >= kRefractoryOffset + 4) {
        constants.refractoryFrames = ReadLittle32(detection.data() + kRefractoryOffset);
    }
    return constants;
}

}  // namespace KovraHardware
