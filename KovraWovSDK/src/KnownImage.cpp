/*
 * Recognises an image by its declared size and CRC first, then by its contents.
 */
#include "KnownImage.h"

#include <cstring>

#include "ImageFrame.h"

namespace Kwov {

KnownImage::KnownImage(const void* image, std::shared_ptr<const std::vector<uint8_t>> bytes)
    : size_(DeclaredSize(image)), crc_(DeclaredCrc(image)), bytes_(std::move(bytes)) {}

bool KnownImage::Matches(const void* image) {
    if (DeclaredSize(image) != size_ || DeclaredCrc(image) != crc_) return false;
    // The declared size equals size_ by now, so the comparison covers the whole image and not just
    // a prefix.
    if (bytes_) return std::memcmp(image, bytes_->data(), size_) == 0;
    if (!CrcHolds(image)) return false;
    const auto* bytes = static_cast<const uint8_t*>(image);
    bytes_ = std::make_shared<const std::vector<uint8_t>>(bytes, bytes + size_);
    return true;
}

}  // namespace Kwov
