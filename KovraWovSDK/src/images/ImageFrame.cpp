/*
 * Reads, edits and writes the frame around model data: a 16-byte header, then chunks of tag,
 * length and payload padded to four bytes. ParseImage checks kind, size, version and CRC before it
 * walks the chunks, and fills a view whose spans point into the caller's buffer, so that buffer
 * must outlive the view. The editing functions walk a parsed view again, leave one tag out and let
 * ImageBuilder lay out a new image with its own size and CRC.
 */
#include "images/ImageFrame.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "images/ByteReader.h"
#include "images/ByteWriter.h"

namespace Kwov {

bool PeekMagic(const void* image, Tag& magic) {
    if (image == nullptr) return false;
    std::memcpy(magic.data(), image, 4);
    return true;
}

// Makes no null check: the pointer must lead to at least 12 readable bytes, as the field lies at
// offset 8.
uint32_t DeclaredSize(const void* image) {
    ByteReader size({static_cast<const uint8_t*>(image) + kImageSizeOffset, 4});
    return size.U32();
}

uint32_t DeclaredCrc(const void* image) {
    ByteReader crc({static_cast<const uint8_t*>(image) + kImageCrcOffset, 4});
    return crc.U32();
}

bool CrcHolds(const void* image) {
    const uint32_t size = DeclaredSize(image);
    // The bounds come first because the size decides how many bytes the CRC reads; below 16 the
    // subtraction would wrap to a huge length.
    if (size < kImageHeaderBytes || size > kMaxImageBytes) return false;
    return crc32_z(0, static_cast<const uint8_t*>(image) + kImageHeaderBytes, size - kImageHeaderBytes) ==
           DeclaredCrc(image);
}

Status ParseImage(const void* image, ImageView& out) {
    if (image == nullptr) return InvalidArgument;
    const auto* bytes = static_cast<const uint8_t*>(image);
    // The declared size is the only length there is, and only an image of ours declares one: a
    // buffer of anything else may end with its header, so its kind is checked before the size is
    // trusted. Then the size must cover the header, before any other field is read.
    if (!PeekMagic(image, out.magic) ||
        std::find(Magic::kAll.begin(), Magic::kAll.end(), out.magic) == Magic::kAll.end())
        return InvalidImage;
    out.totalSize = DeclaredSize(image);
    // Finish pads each chunk to four bytes after a 16-byte header, so the totals it writes are
    // multiples of four.
    if (out.totalSize < kImageHeaderBytes || out.totalSize > kMaxImageBytes || out.totalSize % 4 != 0)
        return InvalidImage;
    ByteReader header({bytes, kImageHeaderBytes});
    header.Take(out.magic.data(), 4);
    const uint32_t version = header.U32();
    // Steps over the total size, which was read above.
    header.U32();
    out.crc = header.U32();
    if (version != kImageVersion) return InvalidImage;
    out.whole = {bytes, out.totalSize};
    // The CRC covers what follows the header; magic, size and version rest on their own checks.
    if (crc32_z(0, bytes + kImageHeaderBytes, out.totalSize - kImageHeaderBytes) != out.crc) return InvalidImage;

    ByteReader body(out.whole.subspan(kImageHeaderBytes));
    // A view may be used again for another image, whose chunks must not mix with the old ones.
    out.chunks.clear();
    while (body.Remaining() > 0) {
        Tag tag{};
        body.Take(tag.data(), 4);
        const uint32_t length = body.U32();
        auto payload = body.Bytes(length);
        body.Align4();
        // Checks the four reads above together, before the payload is stored.
        if (!body.Ok()) return InvalidImage;
        // A second chunk with the same tag makes the image invalid, so a lookup by tag has one
        // possible answer.
        if (!out.chunks.emplace(tag, payload).second) return InvalidImage;
    }
    return body.Ok() ? Ok : InvalidImage;
}

namespace {

// Walks the bytes rather than view.chunks, because the map is sorted by tag and would lose the
// image's order. The view must come from a successful ParseImage, as the reads are not checked
// again. The builder holds spans into the view's buffer until Finish.
ImageBuilder ChunksOtherThan(const ImageView& view, const Tag& tag) {
    ImageBuilder b;
    ByteReader body(view.whole.subspan(kImageHeaderBytes));
    while (body.Remaining() > 0) {
        Tag existing{};
        body.Take(existing.data(), 4);
        const auto bytes = body.Bytes(body.U32());
        body.Align4();
        if (existing != tag) b.Add(existing, bytes);
    }
    return b;
}

}  // namespace

// With chunks A B C, setting B gives A C B. The payload may belong to a temporary, since Finish
// copies it before the return.
std::vector<uint8_t> WithChunk(const ImageView& view, const Tag& tag, std::span<const uint8_t> payload) {
    ImageBuilder b = ChunksOtherThan(view, tag);
    b.Add(tag, payload);
    return b.Finish(view.magic);
}

std::vector<uint8_t> WithoutChunk(const ImageView& view, const Tag& tag) {
    return ChunksOtherThan(view, tag).Finish(view.magic);
}

void ImageBuilder::Add(const Tag& tag, std::span<const uint8_t> payload) { chunks_.push_back({tag, {}, payload}); }

void ImageBuilder::Add(const Tag& tag, std::vector<uint8_t>&& payload) {
    chunks_.push_back({tag, std::move(payload), {}});
    // The vector's storage moves with it, so the span stays valid as chunks_ grows.
    chunks_.back().bytes = chunks_.back().owned;
}

std::vector<uint8_t> ImageBuilder::Finish(const Tag& magic) const {
    size_t body = 0;
    // Eight bytes for tag and length, then the payload rounded up to four: 5 bytes of payload take
    // 8 + 8 = 16.
    for (const Chunk& c : chunks_) body += 8 + (c.bytes.size() + 3) / 4 * 4;
    ByteWriter w;
    w.Bytes().reserve(kImageHeaderBytes + body);
    w.Raw({reinterpret_cast<const uint8_t*>(magic.data()), 4});
    w.U32(kImageVersion);
    w.U32(static_cast<uint32_t>(kImageHeaderBytes + body));
    w.U32(0);  // the CRC, once the body is written
    for (const Chunk& c : chunks_) {
        w.Raw({reinterpret_cast<const uint8_t*>(c.tag.data()), 4});
        // The length leaves out the padding; a reader finds the next chunk by aligning after the
        // payload.
        w.U32(static_cast<uint32_t>(c.bytes.size()));
        w.Raw(c.bytes);
        for (size_t pad = c.bytes.size(); pad % 4 != 0; ++pad) w.U8(0);
    }
    std::vector<uint8_t> image = std::move(w.Bytes());
    const auto crc = uint32_t(crc32_z(0, image.data() + kImageHeaderBytes, body));
    // Fills in the placeholder low byte first, as U32 would have written it.
    for (uint32_t i = 0; i < 4; ++i) image[kImageCrcOffset + i] = uint8_t(crc >> (8 * i));
    return image;
}

}  // namespace Kwov
