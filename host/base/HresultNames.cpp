#include "host/base/HresultNames.h"

#include <cstdio>
#include <iterator>

namespace Kwd {

namespace {

struct NamedCode {
    uint32_t code;
    const char* name;
};

constexpr NamedCode kHresults[] = {
    {0x00000000u, "S_OK"},
    {0x00000001u, "S_FALSE"},
    {0x80004001u, "E_NOTIMPL"},
    {0x80004002u, "E_NOINTERFACE"},
    {0x80004003u, "E_POINTER"},
    {0x80004004u, "E_ABORT"},
    {0x80004005u, "E_FAIL"},
    {0x8000FFFFu, "E_UNEXPECTED"},
    {0x80070005u, "E_ACCESSDENIED"},
    {0x80070006u, "E_HANDLE"},
    {0x8007000Eu, "E_OUTOFMEMORY"},
    {0x80070057u, "E_INVALIDARG"},
    {0x8007007Au, "E_NOT_SUFFICIENT_BUFFER"},
    {0x80030001u, "STG_E_INVALIDFUNCTION"},
    {0x80030005u, "STG_E_ACCESSDENIED"},
    {0x80030009u, "STG_E_INVALIDPOINTER"},
    {0x80030019u, "STG_E_SEEKERROR"},
    {0x80030070u, "STG_E_MEDIUMFULL"},
    {0xC00D36B1u, "MF_E_BUFFERTOOSMALL"},
    {0xC00D36B2u, "MF_E_INVALIDREQUEST"},
    {0xC00D36B4u, "MF_E_INVALIDMEDIATYPE"},
    {0xC00D36BDu, "MF_E_INVALIDTYPE"},
    {0xC00D36E6u, "MF_E_ATTRIBUTENOTFOUND"},
};

constexpr const char* kEngineStatuses[] = {
    "success",
    "invalid argument",
    "buffer too small",
    "unknown session",
    "wrong order or state",
    "invalid image",
    "missing model",
    "package exceeds the firmware constraints",
    "out of resources",
    "enrolment failed",
};

}  // namespace

const char* HresultSymbol(HRESULT result) {
    for (const NamedCode& named : kHresults) {
        if (named.code == static_cast<uint32_t>(result)) {
            return named.name;
        }
    }
    return nullptr;
}

std::string HresultName(HRESULT result) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(result));
    const char* symbol = HresultSymbol(result);
    return symbol != nullptr ? std::string(symbol) + " (" + hex + ")" : std::string(hex);
}

std::string EngineStatusName(int32_t status) {
    if (status >= 0 && status < static_cast<int32_t>(std::size(kEngineStatuses))) {
        return std::to_string(status) + " (" + kEngineStatuses[status] + ")";
    }
    return std::to_string(status);
}

}  // namespace Kwd
