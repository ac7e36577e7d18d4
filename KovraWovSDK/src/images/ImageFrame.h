#pragma once

// The frame every model image shares: magic, version, total size, CRC-32, then tagged chunks.

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/Status.h"

namespace Kwov {

constexpr uint32_t kImageVersion = 1;
constexpr uint32_t kImageHeaderBytes = 16;
constexpr uint32_t kImageSizeOffset = 8;
constexpr uint32_t kImageCrcOffset = 12;
constexpr uint32_t kMaxImageBytes = 4u * 1024u * 1024u;

using Tag = std::array<char, 4>;

constexpr Tag MakeTag(const char (&text)[5]) { return {text[0], text[1], text[2], text[3]}; }

namespace Magic {
constexpr Tag kAcoustic = MakeTag("KWAM");
constexpr Tag kZNorm = MakeTag("KWZN");
constexpr Tag kKeyphrase = MakeTag("KWKP");
constexpr Tag kPhraseModel = MakeTag("KWPM");
constexpr Tag kPackage = MakeTag("KWOV");
constexpr std::array<Tag, 5> kAll = {kAcoustic, kZNorm, kKeyphrase, kPhraseModel, kPackage};
}  // namespace Magic

struct ImageView {
    Tag magic{};
    uint32_t totalSize = 0;
    uint32_t crc = 0;
    std::span<const uint8_t> whole;
    std::map<Tag, std::span<const uint8_t>> chunks;

    bool Has(const Tag& tag) const { return chunks.count(tag) != 0; }
    std::span<const uint8_t> Chunk(const Tag& tag) const {
        auto it = chunks.find(tag);
        return it == chunks.end() ? std::span<const uint8_t>{} : it->second;
    }
};

// Refuses an image whose magic is none of the engine's kinds before it reads anything else; then
// reads the declared total size and refuses one shorter than the header; then reads no byte past
// that size.
Status ParseImage(const void* image, ImageView& out);

// Magic of an image without validating it (for dispatch); false when the pointer is null.
bool PeekMagic(const void* image, Tag& magic);

// The total size a header declares, unvalidated: for copying an image a parse has accepted.
uint32_t DeclaredSize(const void* image);
// The CRC-32 a header declares, unvalidated; and whether the bytes after the header, as many as
// declared (within the bounds a parse allows), have it.
uint32_t DeclaredCrc(const void* image);
bool CrcHolds(const void* image);

// The image again with one chunk set to `payload`: the other chunks keep their bytes and
// order, a chunk with the same tag is replaced, the new one comes last.
std::vector<uint8_t> WithChunk(const ImageView& view, const Tag& tag, std::span<const uint8_t> payload);
// The image again without the chunk of that tag (if any), the others kept as they are.
std::vector<uint8_t> WithoutChunk(const ImageView& view, const Tag& tag);

// Chunks in the order added, copied once, into the image Finish makes: a package carries the
// acoustic model's weights and the speech embedding, and every extra copy is memory a fresh
// process touches first.
class ImageBuilder {
public:
    // Bytes that stay where they are until Finish (a model's, an image's): not copied before.
    void Add(const Tag& tag, std::span<const uint8_t> payload);
    // A chunk encoded for this image, kept here until Finish.
    void Add(const Tag& tag, std::vector<uint8_t>&& payload);
    std::vector<uint8_t> Finish(const Tag& magic) const;

private:
    struct Chunk {
        Tag tag;
        std::vector<uint8_t> owned;
        std::span<const uint8_t> bytes;  // into owned, or the caller's
    };
    std::vector<Chunk> chunks_;
};

}  // namespace Kwov
