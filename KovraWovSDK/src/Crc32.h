#pragma once

#include <cstddef>
#include <cstdint>

namespace Kwov {

// CRC-32 with the polynomial and conventions of zlib's crc32(), so image writers in any
// language can use their zlib binding.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t previous = 0);

}  // namespace Kwov
