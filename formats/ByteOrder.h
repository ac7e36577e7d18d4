/*
 * Assembles and splits integers with shifts, the 64-bit forms being two 32-bit halves with the low
 * half first. No function checks a length: the caller guarantees 2, 4 or 8 bytes at the pointer.
 */
#pragma once

// Fixed-width fields of the hardware blocks, read and written byte by byte so that neither
// alignment nor the machine's byte order matters.

#include <cstddef>
#include <cstdint>

namespace KovraFormats {

inline uint32_t ReadLittle32(const uint8_t* at) {
    // Each byte is widened to unsigned first, as a top byte of 0x80 or more shifted by 24 would
    // overflow int. Bytes 01 00 55 AA give 0xAA550001.
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

inline uint64_t ReadLittle64(const uint8_t* at) {
    // The high half is widened before the shift; shifting a 32-bit value by 32 is undefined.
    return static_cast<uint64_t>(ReadLittle32(at)) | static_cast<uint64_t>(ReadLittle32(at + 4)) << 32;
}

inline uint16_t ReadLittle16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

inline uint16_t ReadBig16(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

inline void WriteLittle16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

inline void WriteLittle32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

inline void WriteLittle64(uint8_t* at, uint64_t value) {
    WriteLittle32(at, static_cast<uint32_t>(value));
    WriteLittle32(at + 4, static_cast<uint32_t>(value >> 32));
}

// High byte first: 0x0180 is stored as 01 80.
inline void WriteBig16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

}  // namespace KovraFormats
