/*
 * Maps Windows type names to fixed-size Linux types and turns the calling-convention macros into
 * nothing, so Windows-style declarations compile unchanged. The static_asserts stop the build if a
 * GUID or a 64-bit integer union changes size. WCHAR is the exception to Windows sizing: it takes
 * four bytes, so WCHAR text cannot be copied as raw bytes into UTF-16 data.
 */
#pragma once
// Basic Windows types, sized as on 64-bit Windows, for building the library on Linux.

#include <cstddef>
#include <cstdint>
#include <cstring>

#define WINAPI
#define APIENTRY
#define CALLBACK
#define STDMETHODCALLTYPE
#define STDAPICALLTYPE

#define TRUE 1
#define FALSE 0

using BYTE = std::uint8_t;
using BOOLEAN = std::uint8_t;
using CHAR = char;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using WORD = std::uint16_t;
using INT = int;
using UINT = unsigned int;
using BOOL = std::int32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;  // 32-bit as on Windows, not the 64-bit unsigned long of Linux
using DWORD = std::uint32_t;
using HRESULT = std::int32_t;
using INT8 = std::int8_t;
using UINT8 = std::uint8_t;
using INT16 = std::int16_t;
using UINT16 = std::uint16_t;
using INT32 = std::int32_t;
using UINT32 = std::uint32_t;
using INT64 = long long;
using UINT64 = unsigned long long;
using LONGLONG = long long;
using ULONGLONG = unsigned long long;
using FLOAT = float;
using DOUBLE = double;
using LANGID = WORD;
using SIZE_T = std::size_t;
using ULONG_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using DWORD_PTR = std::uintptr_t;
using WCHAR = wchar_t;  // 32-bit on Linux: text crossing to Windows formats is converted to UTF-16

using PVOID = void*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPSTR = CHAR*;
using LPCSTR = const CHAR*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using PWSTR = WCHAR*;
using PCWSTR = const WCHAR*;
using LPOLESTR = WCHAR*;
using LPCOLESTR = const WCHAR*;
using PBYTE = BYTE*;
using LPBYTE = BYTE*;
using PDWORD = DWORD*;
using LPDWORD = DWORD*;
using LPLONG = LONG*;
using HANDLE = void*;
using HGLOBAL = HANDLE;

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
// 4 + 2 + 2 + 8 bytes leave no padding, which is what lets IsEqualGUID compare raw memory; padding
// bytes could differ between equal values.
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool IsEqualIID(REFIID a, REFIID b) { return IsEqualGUID(a, b); }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }

// All sixteen bytes are zero through value initialization.
inline constexpr GUID GUID_NULL{};

// Anonymous members as on Windows, so both hi.LowPart and hi.u.LowPart work.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
union LARGE_INTEGER {
    // The low half comes first, matching a little-endian QuadPart. Only HighPart is signed, as it
    // carries the sign of the whole: QuadPart -1 reads as LowPart 0xFFFFFFFF and HighPart -1.
    struct {
        DWORD LowPart;
        LONG HighPart;
    };
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};

// Both halves are unsigned here. A QuadPart of 0x100000005 reads as HighPart 1 and LowPart 5, so
// LowPart alone loses anything from 4 GiB up.
union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    };
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};
#pragma GCC diagnostic pop
static_assert(sizeof(LARGE_INTEGER) == 8 && sizeof(ULARGE_INTEGER) == 8);

// Two DWORDs need only 4-byte alignment, so combine the halves by shifting or through
// ULARGE_INTEGER rather than casting the address to a 64-bit pointer.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
