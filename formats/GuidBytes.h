#pragma once

// A GUID as it lies in a block: Data1, Data2, Data3 little-endian, then the 8 bytes of Data4.

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "formats/ByteOrder.h"

namespace KovraFormats {

constexpr size_t kGuidSize = 16;

inline void WriteGuid(uint8_t* at, const GUID& guid) {
    WriteLittle32(at, guid.Data1);
    WriteLittle16(at + 4, guid.Data2);
    WriteLittle16(at + 6, guid.Data3);
    std::memcpy(at + 8, guid.Data4, 8);
}

inline GUID ReadGuid(const uint8_t* at) {
    GUID guid{};
    guid.Data1 = ReadLittle32(at);
    guid.Data2 = ReadLittle16(at + 4);
    guid.Data3 = ReadLittle16(at + 6);
    std::memcpy(guid.Data4, at + 8, 8);
    return guid;
}

inline bool SameGuid(const GUID& a, const GUID& b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 && std::memcmp(a.Data4, b.Data4, 8) == 0;
}

}  // namespace KovraFormats
