#include "hardware/PackageConstants.h"

#include <algorithm>
#include <cstring>

#include "formats/ByteOrder.h"
#include "formats/EngineImage.h"

namespace KovraHardware {

using KovraFormats::DeclaredEngineImageSize;
using KovraFormats::kEngineImageHeaderSize;
using KovraFormats::ReadLittle32;

namespace {
constexpr size_t kChunkHeaderSize = 8;
constexpr size_t kRefractoryOffset = 4;  // DETC: smoothingFrames, refractoryFrames, flushTailFrames
}  // namespace

PackageConstants ReadPackageConstants(std::span<const uint8_t> package) {
    PackageConstants constants;
    if (package.size() < kEngineImageHeaderSize) {
        return constants;
    }
    // The declared size bounds the walk, never beyond the bytes we hold.
    const size_t total = std::min<size_t>(DeclaredEngineImageSize(package.data()), package.size());
    size_t at = kEngineImageHeaderSize;
    while (at + kChunkHeaderSize <= total) {
        const uint8_t* chunk = package.data() + at;
        const size_t length = ReadLittle32(chunk + 4);
        if (length > total - at - kChunkHeaderSize) {
            break;
        }
        if (std::memcmp(chunk, "DETC", 4) == 0 && length >= kRefractoryOffset + 4) {
            constants.refractoryFrames = ReadLittle32(chunk + kChunkHeaderSize + kRefractoryOffset);
            break;
        }
        at += kChunkHeaderSize + length + ((4 - length % 4) % 4);
    }
    return constants;
}

}  // namespace KovraHardware
