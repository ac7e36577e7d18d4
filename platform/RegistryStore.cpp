/*
 * Keeps a tree of keys and values in memory and maps opaque handles to its nodes. An operation on
 * a handle locks the mutex, resolves the handle to a node while checking rights and deletion, and
 * then walks or changes the tree from there. The private helpers take no lock themselves and rely
 * on the caller holding it. Nodes are shared between the tree and the handles, so a key removed
 * from the tree lives on, marked deleted, until its last handle is closed.
 */
#include "RegistryStore.h"

#include <algorithm>

namespace Platform {
namespace {

wchar_t Folded(wchar_t c) {
    // ASCII folding covers the key and value names in use; Windows folds the rest of Unicode too.
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

// Path components, with empty ones (doubled or trailing backslashes) skipped.
std::vector<std::wstring_view> Components(std::wstring_view path) {
    std::vector<std::wstring_view> parts;
    while (!path.empty()) {
        const std::size_t end = std::min(path.find(L'\\'), path.size());
        if (end > 0) parts.push_back(path.substr(0, end));
        path.remove_prefix(std::min(end + 1, path.size()));
    }
    return parts;
}

// Removes the flags that choose a 32-bit or 64-bit view. There is a single tree, so they select
// nothing and are not kept as rights.
constexpr REGSAM RightsMask = ~(KEY_WOW64_64KEY | KEY_WOW64_32KEY);

}  // namespace

bool RegistryStore::NameLess::operator()(std::wstring_view a, std::wstring_view b) const {
    // Names differing only in ASCII case are the same map key. Inserting again under another case
    // keeps the spelling first used.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](wchar_t x, wchar_t y) { return Folded(x) < Folded(y); });
}

RegistryStore::RegistryStore() : root_(std::make_shared<Node>()) {}

LSTATUS RegistryStore::Resolve(HKEY key, REGSAM needed, std::shared_ptr<Node>* node) const {
    // The predefined key has no entry in the handle map and passes without a rights check. The
    // root is also never marked deleted, since DeleteTree marks only nodes below the one it starts
    // from.
    if (key == HKEY_LOCAL_MACHINE) {
        *node = root_;
        return ERROR_SUCCESS;
    }
    const auto found = handles_.find(key);
    if (found == handles_.end()) return ERROR_INVALID_HANDLE;
    // Every needed bit must be present: a handle opened with just KEY_QUERY_VALUE can read values
    // but not set them. A need of 0 accepts any open handle.
    if ((found->second.access & needed) != needed) return ERROR_ACCESS_DENIED;
    if (found->second.node->deleted) return ERROR_KEY_DELETED;
    *node = found->second.node;
    return ERROR_SUCCESS;
}

HKEY RegistryStore::AddHandle(std::shared_ptr<Node> node, REGSAM access) {
    const HKEY handle = reinterpret_cast<HKEY>(nextHandle_);
    nextHandle_ += 4;  // never reused, so a stale handle cannot reach another key
    handles_[handle] = Handle{std::move(node), access & RightsMask};
    return handle;
}

std::shared_ptr<RegistryStore::Node> RegistryStore::CreatePath(std::shared_ptr<Node> node, std::wstring_view path,
                                                               bool* created) {
    *created = false;
    for (const std::wstring_view part : Components(path)) {
        // Indexing inserts a null pointer for a missing name, which is how a new component is told
        // from an existing one. With A present, A\B\C creates B and C and reports created; an
        // empty path returns the starting node.
        auto& child = node->keys[std::wstring(part)];
        if (child == nullptr) {
            child = std::make_shared<Node>();
            *created = true;
        }
        node = child;
    }
    return node;
}

void RegistryStore::MarkDeleted(Node& node) {
    node.deleted = true;
    // The whole subtree is marked because a handle may refer directly to any descendant, and
    // taking the top key out of its parent's map would not tell that handle.
    for (auto& [name, child] : node.keys) MarkDeleted(*child);
}

LSTATUS RegistryStore::Open(HKEY parent, std::wstring_view subKey, REGSAM access, HKEY* result) {
    std::lock_guard lock(mutex_);
    std::shared_ptr<Node> node;
    // No particular right is needed on the parent, and the result is written only after the whole
    // path has been found.
    if (const LSTATUS status = Resolve(parent, 0, &node); status != ERROR_SUCCESS) return status;
    for (const std::wstring_view part : Components(subKey)) {
        const auto found = node->keys.find(part);
        if (found == node->keys.end()) return ERROR_FILE_NOT_FOUND;
        node = found->second;
    }
    *result = AddHandle(std::move(node), access);
    return ERROR_SUCCESS;
}

LSTATUS RegistryStore::Create(HKEY parent, std::wstring_view subKey, REGSAM access, HKEY* result, DWORD* disposition) {
    std::lock_guard lock(mutex_);
    std::shared_ptr<Node> node;
    if (const LSTATUS status = Resolve(parent, 0, &node); status != ERROR_SUCCESS) return status;
    bool created = false;
    node = CreatePath(std::move(node), subKey, &created);
    *result = AddHandle(std::move(node), access);
    if (disposition != nullptr) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LSTATUS RegistryStore::Close(HKEY key) {
    if (key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;  // closing a predefined key is allowed and does nothing
    std::lock_guard lock(mutex_);
    // Erasing drops the handle's share of the node, which frees a deleted key once no other handle
    // holds it. Closing the same handle twice gives ERROR_INVALID_HANDLE.
    return handles_.erase(key) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegistryStore::Query(HKEY key, std::wstring_view name, DWORD* type, BYTE* data, DWORD* size) {
    if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(mutex_);
    std::shared_ptr<Node> node;
    if (const LSTATUS status = Resolve(key, KEY_QUERY_VALUE, &node); status != ERROR_SUCCESS) return status;
    const auto found = node->values.find(name);
    if (found == node->values.end()) return ERROR_FILE_NOT_FOUND;
    const Value& value = found->second;
    if (type != nullptr) *type = value.type;
    if (size == nullptr) return ERROR_SUCCESS;
    const auto needed = static_cast<DWORD>(value.data.size());
    // Compared before the size is overwritten, because it carries the buffer's capacity in and the
    // value's length out. For a 6-byte value and a capacity of 4, the caller gets size 6 and
    // ERROR_MORE_DATA, with no data copied.
    const bool fits = *size >= needed;
    *size = needed;
    if (data == nullptr) return ERROR_SUCCESS;
    if (!fits) return ERROR_MORE_DATA;
    std::copy(value.data.begin(), value.data.end(), data);
    return ERROR_SUCCESS;
}

LSTATUS RegistryStore::Set(HKEY key, std::wstring_view name, DWORD type, std::vector<BYTE> data) {
    std::lock_guard lock(mutex_);
    std::shared_ptr<Node> node;
    if (const LSTATUS status = Resolve(key, KEY_SET_VALUE, &node); status != ERROR_SUCCESS) return status;
    // Replaces type and data together, so nothing of an earlier value of another type remains.
    node->values.insert_or_assign(std::wstring(name), Value{type, std::move(data)});
    return ERROR_SUCCESS;
}

LSTATUS RegistryStore::DeleteValue(HKEY key, std::wstring_view name) {
    std::lock_guard lock(mutex_);
    std::shared_ptr<Node> node;
    if (const LSTATUS status = Resolve(key, KEY_SET_VALUE, &node); status != ERROR_SUCCESS) return status;
    const auto found = node->values.find(name);
    if (found == node->values.end()) return ERROR_FILE_NOT_FOUND;
    node->values.erase(found);
    return ERROR_SUCCESS;
}

LSTATUS RegistryStore::DeleteTree(HKEY key, std::wstring_view subKey) {
    std::lock_guard lock(mutex_);
    std::shared_ptr<Node> node;
    if (const LSTATUS status = Resolve(key, 0, &node); status != ERROR_SUCCESS) return status;
    const auto parts = Components(subKey);
    if (parts.empty()) {
        // Children are marked before the map is cleared, while they can still be reached. The node
        // itself stays unmarked, so handles to it keep working.
        for (auto& [name, child] : node->keys) MarkDeleted(*child);
        node->keys.clear();
        node->values.clear();
        return ERROR_SUCCESS;
    }
    // Stops one short of the end, at the parent of the key to delete, because the erase must be
    // done in the parent's map. For A\B\C the walk ends at B.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const auto found = node->keys.find(parts[i]);
        if (found == node->keys.end()) return ERROR_FILE_NOT_FOUND;
        node = found->second;
    }
    const auto target = node->keys.find(parts.back());
    if (target == node->keys.end()) return ERROR_FILE_NOT_FOUND;
    // Must come before the erase, which may release the last reference to the node.
    MarkDeleted(*target->second);
    node->keys.erase(target);
    return ERROR_SUCCESS;
}

void RegistryStore::Import(const RegistryExport& contents) {
    std::lock_guard lock(mutex_);
    for (const RegistryExportKey& key : contents.keys) {
        bool created = false;
        // A path that occurs twice reaches the same node, so its sections merge and a later value
        // replaces an earlier one of the same name.
        const std::shared_ptr<Node> node = CreatePath(root_, key.path, &created);
        for (const RegistryExportValue& value : key.values)
            node->values.insert_or_assign(value.name, Value{value.type, value.data});
    }
}

}  // namespace Platform
