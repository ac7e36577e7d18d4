#pragma once
// Conversions between WCHAR text (UTF-32 here) and the UTF-16LE or UTF-8 bytes of Windows formats.
// Malformed input becomes U+FFFD rather than being dropped.

#include "platform/WindowsTypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace Platform {

std::vector<BYTE> WideToUtf16Le(std::wstring_view text);
std::wstring Utf16LeToWide(std::string_view bytes);  // an odd last byte is ignored
std::wstring Utf8ToWide(std::string_view bytes);

}  // namespace Platform
