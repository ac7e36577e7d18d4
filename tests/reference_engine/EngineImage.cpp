/*
 * Checks an image's frame first, then copies its chunks into a map by tag; one bad chunk discards
 * the whole result.
 */
#include "reference_engine/EngineImage.h"

#include <zlib.h>

namespace {

constexpr size_t headerSize = 16;

// Assembles little-endian bytes one by one, so host byte order and alignment do not matter.
uint32_t U32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

}  // namespace

uint32_t EngineImage::Kind() const {
    const auto kind = chunks.find("KIND");
    // A payload that is not exactly four bytes also gives 0, which keeps U32 inside it.
    return kind == chunks.end() || kind->second.size() != 4 ? 0 : U32(kind->second.data());
}

std::optional<EngineImage> ParseEngineImage(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < headerSize) {
        return std::nullopt;
    }
    const uint8_t* data = bytes.data();
    const uint32_t total = U32(data + 8);
    // Order matters: total must equal the real size, at least 16, before the checksum reads total
    // - 16 bytes.
    if (U32(data + 4) != 1 || total != bytes.size() || total % 4 != 0 ||
        U32(data + 12) != crc32_z(0, data + headerSize, total - headerSize)) {
        return std::nullopt;
    }

    EngineImage image;
    image.magic.assign(reinterpret_cast<const char*>(data), 4);
    for (size_t offset = headerSize; offset < total;) {
        if (total - offset < 8) {
            return std::nullopt;
        }
        const std::string tag(reinterpret_cast<const char*>(data + offset), 4);
        const uint32_t length = U32(data + offset + 4);
        const size_t payload = offset + 8;
        if (length > total - payload) {
            return std::nullopt;
        }
        if (!image.chunks.emplace(tag, std::vector<uint8_t>(data + payload, data + payload + length)).second) {
            return std::nullopt;  // a tag twice makes the image invalid
        }
        // Chunks start on multiples of four: length 5 advances offset by 8 + 8, while the map
        // keeps just the 5 bytes.
        const size_t padded = (static_cast<size_t>(length) + 3u) & ~size_t{3};
        if (padded > total - payload) {
            return std::nullopt;
        }
        offset = payload + padded;
    }
    return image;
}
