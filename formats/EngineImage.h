#pragma once

// The frame the reference engine's model images begin with (docs/model-formats.md), little-endian:
//   0 magic (four letters), 4 version, 8 total size of the image, header included, 12 CRC-32,
//   16 the chunks.
// Files of other engines carry none of this and stay opaque.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "formats/ByteOrder.h"

namespace KovraFormats {

constexpr size_t kEngineImageHeaderSize = 16;
constexpr size_t kEngineImageSizeOffset = 8;

constexpr size_t kEngineImageMagicSize = 4;

// The LPE package's magic: a stored user model and a predefined model both begin with it.
constexpr const char* kUserModelMagic = "KWOV";

// Acoustic model, ZNorm population, keyphrase model, phrase model, LPE package.
constexpr std::array<const char*, 5> kEngineImageMagics = {"KWAM", "KWZN", "KWKP", "KWPM", kUserModelMagic};

inline bool BeginsWithUserModelMagic(std::span<const uint8_t> bytes) {
    return bytes.size() >= kEngineImageMagicSize &&
           std::memcmp(bytes.data(), kUserModelMagic, kEngineImageMagicSize) == 0;
}

inline bool BeginsWithEngineImageMagic(std::span<const uint8_t> bytes) {
    if (bytes.size() < kEngineImageMagicSize) {
        return false;
    }
    for (const char* magic : kEngineImageMagics) {
        if (std::memcmp(bytes.data(), magic, kEngineImageMagicSize) == 0) {
            return true;
        }
    }
    return false;
}

// The total size an image's header declares, read from memory known to hold at least 12 bytes.
inline uint32_t DeclaredEngineImageSize(const uint8_t* image) { return ReadLittle32(image + kEngineImageSizeOffset); }

// True when the bytes hold a whole header and exactly the size it declares: the engine receives
// no length, so an image cut short (or followed by stray bytes) would be read past what is there.
inline bool HoldsDeclaredEngineImage(std::span<const uint8_t> bytes) {
    return bytes.size() >= kEngineImageHeaderSize && DeclaredEngineImageSize(bytes.data()) == bytes.size();
}

constexpr size_t kEngineChunkHeaderSize = 8;  // four-letter tag, 32-bit payload length

// The payload of the first chunk named `tag` (four letters), walking the chunks within the
// image's declared size and never beyond the bytes given; empty when there is no such chunk or
// a chunk claims more than is left. Chunks are padded to 4 bytes.
inline std::span<const uint8_t> FindEngineImageChunk(std::span<const uint8_t> image, const char* tag) {
    if (image.size() < kEngineImageHeaderSize) {
        return {};
    }
    const size_t total = std::min<size_t>(DeclaredEngineImageSize(image.data()), image.size());
    size_t at = kEngineImageHeaderSize;
    while (at + kEngineChunkHeaderSize <= total) {
        const uint8_t* chunk = image.data() + at;
        const size_t length = ReadLittle32(chunk + 4);
        if (length > total - at - kEngineChunkHeaderSize) {
            return {};
        }
        if (std::memcmp(chunk, tag, 4) == 0) {
            return image.subspan(at + kEngineChunkHeaderSize, length);
        }
        at += kEngineChunkHeaderSize + length + ((4 - length % 4) % 4);
    }
    return {};
}

}  // namespace KovraFormats
