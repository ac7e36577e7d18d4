#pragma once

// An image the engine accepted before, recognised in the bytes a host hands over again. The
// first time it comes again its declared size and CRC must match and its bytes must hold that
// CRC; a copy is kept from then on and compared instead (ten times cheaper than the CRC). So an
// image set once, as in a fresh process, is never copied, and one set over and over costs a
// byte comparison.

#include <cstdint>
#include <memory>
#include <vector>

namespace Kwov {

class KnownImage {
public:
    // image: accepted by a parse. bytes: a copy of it already held elsewhere, if any.
    explicit KnownImage(const void* image, std::shared_ptr<const std::vector<uint8_t>> bytes = nullptr);

    bool Matches(const void* image);

private:
    uint32_t size_ = 0, crc_ = 0;
    std::shared_ptr<const std::vector<uint8_t>> bytes_;
};

}  // namespace Kwov
