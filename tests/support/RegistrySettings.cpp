/*
 * Writes the adapter's settings under one fixed key of HKEY_LOCAL_MACHINE, in the 64-bit registry
 * view. Each setter opens the key, creating it if needed, stores one value and closes it again, so
 * no handle stays open between calls. Failures to create or write throw.
 */
#include "support/RegistrySettings.h"

#include <stdexcept>

namespace {

const WCHAR* const settingsKey = L"SOFTWARE\\Kovra\\KeywordDetectorAdapter";

HKEY OpenForWriting() {
    HKEY key = nullptr;
    // Opens the key if it already exists, so values set earlier in the same case are kept.
    const LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, settingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) {
        throw std::runtime_error("cannot create the settings key");
    }
    return key;
}

void SetValue(const WCHAR* name, DWORD type, const void* data, DWORD size) {
    HKEY key = OpenForWriting();
    const LSTATUS status = RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
    // Closed before the status check, so the throw below cannot leak the handle.
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        throw std::runtime_error("cannot set a registry value");
    }
}

}  // namespace

void RegistrySettings::CreateKey() { RegCloseKey(OpenForWriting()); }

void RegistrySettings::SetDword(const WCHAR* name, uint32_t value) {
    const DWORD data = value;
    SetValue(name, REG_DWORD, &data, sizeof(data));
}

void RegistrySettings::SetString(const WCHAR* name, const std::wstring& value) {
    // Stored as Windows does: UTF-16 with the terminating zero.
    std::basic_string<WCHAR> data(value.begin(), value.end());
    // The extra character is the zero that c_str supplies: two characters take 6 bytes, an empty
    // string 2.
    SetValue(name, REG_SZ, data.c_str(), static_cast<DWORD>((data.size() + 1) * sizeof(WCHAR)));
}

void RegistrySettings::DeleteKey() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, settingsKey); }
