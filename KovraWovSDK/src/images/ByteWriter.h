/*
 * Appends integers, floats and raw bytes to one vector, which the chunk encoders and the image
 * builder then move out through Bytes().
 */
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace Kwov {

// Little-endian writer into a growing byte vector.
class ByteWriter {
public:
    void U8(uint8_t v) { bytes_.push_back(v); }
    void U32(uint32_t v) {
        // Shifting gives the same order on any host: 0x01020304 is appended as 04 03 02 01.
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        bytes_.insert(bytes_.end(), b, b + 4);
    }
    void F32(float v) {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        U32(bits);
    }
    // In one copy: a little-endian float's bytes are its image bytes.
    void F32s(std::span<const float> values) {
        static_assert(std::endian::native == std::endian::little);
        const auto* bytes = reinterpret_cast<const uint8_t*>(values.data());
        bytes_.insert(bytes_.end(), bytes, bytes + values.size_bytes());
    }
    void Raw(std::span<const uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
    // Pads the whole buffer, not the last field: 6 bytes become 8, while 8 stay 8.
    void Align4() {
        while (bytes_.size() % 4 != 0) bytes_.push_back(0);
    }
    size_t Size() const { return bytes_.size(); }
    // Mutable, so a caller can reserve space first and move the result out.
    std::vector<uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace Kwov
