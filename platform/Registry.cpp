// The Win32 registry calls over the process-wide store.

#include "RegistryStore.h"
#include "WideText.h"

#include "platform/Registry.h"
#include "platform/RegistryExportFile.h"

#include <cstdlib>
#include <iostream>
#include <new>

namespace {

// The first caller builds and fills the store. Later callers on other threads get the same object,
// because a function-local static is initialised once and concurrent callers wait for it.
Platform::RegistryStore& Store() {
    // Never destroyed: libraries may still close keys from their own static destructors at exit.
    static Platform::RegistryStore* const store = [] {
        auto* created = new Platform::RegistryStore();
        // An unset or empty variable leaves the store with just its root. Lines the reader cannot
        // use are reported on standard error, and the rest are still imported.
        if (const char* path = std::getenv("KOVRA_REGISTRY_FILE"); path != nullptr && *path != '\0')
            created->Import(Platform::ReadRegistryExportFile(path, std::cerr));
        return created;
    }();
    return *store;
}

// Null becomes the empty name. For a value that is the one an @ line in an export file sets; for a
// subkey it means hKey itself.
std::wstring_view Name(LPCWSTR name) { return name == nullptr ? std::wstring_view() : std::wstring_view(name); }

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

}  // namespace

extern "C" {

LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    return Store().Open(hKey, Name(lpSubKey), samDesired, phkResult);
}

LSTATUS WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM samDesired,
                               const LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
    // Unlike RegOpenKeyExW, a null subkey is refused here, while an empty string passes and yields
    // another handle to hKey.
    if (lpSubKey == nullptr || phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    return Store().Create(hKey, lpSubKey, samDesired, phkResult, lpdwDisposition);
}

LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                                LPDWORD lpcbData) {
    // The bytes come back as stored, so text arrives in UTF-16LE whatever the size of WCHAR.
    return Store().Query(hKey, Name(lpValueName), lpType, lpData, lpcbData);
}

LSTATUS WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    if (lpData == nullptr && cbData > 0) return ERROR_NOACCESS;
    try {
        std::vector<BYTE> data;
        if (IsText(dwType)) {
            // Store text as Windows does, in UTF-16LE, so its size is what a Windows caller would see.
            std::wstring text(cbData / sizeof(WCHAR), L'\0');
            // Only whole characters are copied. With a four-byte WCHAR, 12 bytes holding two
            // letters and a terminator become 3 characters here and 6 bytes in the store.
            if (!text.empty()) std::memcpy(text.data(), lpData, text.size() * sizeof(WCHAR));
            data = Platform::WideToUtf16Le(text);
        } else if (cbData > 0) {
            data.assign(lpData, lpData + cbData);
        }
        return Store().Set(hKey, Name(lpValueName), dwType, std::move(data));
    } catch (const std::bad_alloc&) {
        return ERROR_OUTOFMEMORY;
    }
}

LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) { return Store().DeleteValue(hKey, Name(lpValueName)); }

LSTATUS WINAPI RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) { return Store().DeleteTree(hKey, Name(lpSubKey)); }

LSTATUS WINAPI RegCloseKey(HKEY hKey) { return Store().Close(hKey); }
}
