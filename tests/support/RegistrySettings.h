#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Sets the adapter's registry values for one test and removes the whole key before and after,
// so every case starts from "no key at all".
class RegistrySettings {
public:
    RegistrySettings() { DeleteKey(); }
    ~RegistrySettings() { DeleteKey(); }

    void CreateKey();
    void SetDword(const WCHAR* name, uint32_t value);
    void SetString(const WCHAR* name, const std::wstring& value);
    void DeleteKey();
};
