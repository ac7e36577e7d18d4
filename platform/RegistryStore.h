#pragma once
// The registry tree and its open handles. Names of keys and values compare without regard to case,
// as on Windows; every call takes the one mutex.

#include "platform/Registry.h"
#include "platform/RegistryExportFile.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class RegistryStore {
public:
    RegistryStore();

    LSTATUS Open(HKEY parent, std::wstring_view subKey, REGSAM access, HKEY* result);
    LSTATUS Create(HKEY parent, std::wstring_view subKey, REGSAM access, HKEY* result, DWORD* disposition);
    LSTATUS Close(HKEY key);
    // Windows' contract: type, data and size are each optional; data needs size.
    LSTATUS Query(HKEY key, std::wstring_view name, DWORD* type, BYTE* data, DWORD* size);
    LSTATUS Set(HKEY key, std::wstring_view name, DWORD type, std::vector<BYTE> data);
    LSTATUS DeleteValue(HKEY key, std::wstring_view name);
    // An empty subKey empties the key itself but keeps it.
    LSTATUS DeleteTree(HKEY key, std::wstring_view subKey);
    void Import(const RegistryExport& contents);

private:
    struct NameLess {
        bool operator()(std::wstring_view a, std::wstring_view b) const;
        using is_transparent = void;
    };
    struct Value {
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
    };
    struct Node {
        std::map<std::wstring, std::shared_ptr<Node>, NameLess> keys;
        std::map<std::wstring, Value, NameLess> values;
        bool deleted = false;  // handles to a deleted key stay valid but answer ERROR_KEY_DELETED
    };
    struct Handle {
        std::shared_ptr<Node> node;
        REGSAM access = 0;
    };

    LSTATUS Resolve(HKEY key, REGSAM needed, std::shared_ptr<Node>* node) const;
    HKEY AddHandle(std::shared_ptr<Node> node, REGSAM access);
    static std::shared_ptr<Node> CreatePath(std::shared_ptr<Node> node, std::wstring_view path, bool* created);
    static void MarkDeleted(Node& node);

    mutable std::mutex mutex_;
    std::shared_ptr<Node> root_;
    std::map<HKEY, Handle> handles_;
    ULONG_PTR nextHandle_ = 0x1000;
};

}  // namespace Platform
