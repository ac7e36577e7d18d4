#pragma once

// HRESULTs and engine statuses as people read them: "E_INVALIDARG (0x80070057)".

#include <windows.h>

#include <cstdint>
#include <string>

namespace Kwd {

// The symbolic name, or null when the code has none here.
const char* HresultSymbol(HRESULT result);
// "NAME (0x%08X)", or just "0x%08X" for a code without a name.
std::string HresultName(HRESULT result);
// The keyword engine's status with what it means, e.g. "5 (invalid image)".
std::string EngineStatusName(int32_t status);

}  // namespace Kwd
