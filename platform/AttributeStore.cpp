/*
 * Keeps attributes as a list of key and typed value pairs and answers with HRESULTs instead of
 * exceptions. The getters go through Get, which uses Find and tells a missing key from a wrong
 * type; the setters go through Set, which keeps each key unique. CopyAllItems replays the list
 * into another attributes object through its public setters.
 */
#include "AttributeStore.h"

#include <algorithm>
#include <new>

namespace Platform {

namespace {

// Indexed by the alternative number of Value: a stored std::wstring is alternative 2, hence
// MF_ATTRIBUTE_STRING. Reordering or adding alternatives means changing this table too.
constexpr MF_ATTRIBUTE_TYPE TypeCodes[] = {MF_ATTRIBUTE_UINT32, MF_ATTRIBUTE_GUID, MF_ATTRIBUTE_STRING,
                                           MF_ATTRIBUTE_BLOB};

}  // namespace

// The pointer leads into items_, so it holds only until the list is next changed.
const AttributeStore::Value* AttributeStore::Find(REFGUID key) const {
    const auto found = std::find_if(items_.begin(), items_.end(), [&](const auto& item) { return item.first == key; });
    return found == items_.end() ? nullptr : &found->second;
}

// Hands out a pointer to the stored value, not a copy, so GetString and GetBlob can check its size
// before copying.
template <typename T>
HRESULT AttributeStore::Get(REFGUID key, const T** value) const {
    const Value* item = Find(key);
    if (item == nullptr) return MF_E_ATTRIBUTENOTFOUND;
    *value = std::get_if<T>(item);
    // std::get_if gives null when the item holds another type; there is no conversion between
    // types.
    return *value == nullptr ? MF_E_INVALIDTYPE : S_OK;
}

// On a missing key or wrong type the caller's variable keeps its earlier value.
template <typename T>
HRESULT AttributeStore::Copy(REFGUID key, T* value) const {
    if (value == nullptr) return E_POINTER;
    const T* stored = nullptr;
    const HRESULT hr = Get(key, &stored);
    if (SUCCEEDED(hr)) *value = *stored;
    return hr;
}

// An existing key keeps its place in the list but may change type, for example from integer to
// blob. Find relies on there being no duplicates, since it stops at the first match.
HRESULT AttributeStore::Set(REFGUID key, Value value) {
    try {
        for (auto& item : items_) {
            if (item.first == key) {
                item.second = std::move(value);
                return S_OK;
            }
        }
        items_.emplace_back(key, std::move(value));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT AttributeStore::GetItemType(REFGUID key, MF_ATTRIBUTE_TYPE* type) const {
    if (type == nullptr) return E_POINTER;
    const Value* item = Find(key);
    if (item == nullptr) return MF_E_ATTRIBUTENOTFOUND;
    *type = TypeCodes[item->index()];
    return S_OK;
}

HRESULT AttributeStore::GetUINT32(REFGUID key, UINT32* value) const { return Copy(key, value); }

HRESULT AttributeStore::GetGUID(REFGUID key, GUID* value) const { return Copy(key, value); }

HRESULT AttributeStore::GetString(REFGUID key, LPWSTR buffer, UINT32 bufferLength, UINT32* length) const {
    if (buffer == nullptr) return E_POINTER;
    const std::wstring* stored = nullptr;
    const HRESULT hr = Get(key, &stored);
    if (FAILED(hr)) return hr;
    if (stored->size() >= bufferLength)  // the terminating zero must fit as well
        return E_NOT_SUFFICIENT_BUFFER;
    // The extra 1 copies the terminating zero: "abc" has size 3 and needs a buffer of at least 4.
    // The reported length stays 3.
    std::copy(stored->c_str(), stored->c_str() + stored->size() + 1, buffer);
    if (length != nullptr) *length = static_cast<UINT32>(stored->size());
    return S_OK;
}

HRESULT AttributeStore::GetBlob(REFGUID key, UINT8* buffer, UINT32 bufferSize, UINT32* size) const {
    if (buffer == nullptr) return E_POINTER;
    const std::vector<UINT8>* stored = nullptr;
    const HRESULT hr = Get(key, &stored);
    if (FAILED(hr)) return hr;
    // A blob has no terminator, so a buffer of exactly its size is enough.
    if (stored->size() > bufferSize) return E_NOT_SUFFICIENT_BUFFER;
    std::copy(stored->begin(), stored->end(), buffer);
    if (size != nullptr) *size = static_cast<UINT32>(stored->size());
    return S_OK;
}

HRESULT AttributeStore::DeleteItem(REFGUID key) {
    // Deleting a key that is not there is not an error on Windows.
    std::erase_if(items_, [&](const auto& item) { return item.first == key; });
    return S_OK;
}

HRESULT AttributeStore::DeleteAllItems() {
    items_.clear();
    return S_OK;
}

HRESULT AttributeStore::SetUINT32(REFGUID key, UINT32 value) { return Set(key, value); }

HRESULT AttributeStore::SetGUID(REFGUID key, REFGUID value) { return Set(key, value); }

HRESULT AttributeStore::SetString(REFGUID key, LPCWSTR value) {
    if (value == nullptr) return E_POINTER;
    // The string is built before Set is entered, so its allocation failure must be caught here.
    try {
        return Set(key, std::wstring(value));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT AttributeStore::SetBlob(REFGUID key, const UINT8* value, UINT32 size) {
    // Null with size 0 is accepted and stores an empty blob.
    if (value == nullptr && size > 0) return E_POINTER;
    try {
        return Set(key, std::vector<UINT8>(value, value + size));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT AttributeStore::GetCount(UINT32* count) const {
    if (count == nullptr) return E_POINTER;
    *count = static_cast<UINT32>(items_.size());
    return S_OK;
}

// The destination loses its own items first. Copying stops at the first failure, which leaves the
// items copied so far in place.
HRESULT AttributeStore::CopyAllItems(IMFAttributes* destination) const {
    if (destination == nullptr) return E_POINTER;
    HRESULT hr = destination->DeleteAllItems();
    for (const auto& [key, value] : items_) {
        if (FAILED(hr)) break;
        // The stored type picks the setter, so each item arrives with the type it has here.
        hr = std::visit(
            [&, &key = key](const auto& stored) -> HRESULT {
                using T = std::decay_t<decltype(stored)>;
                if constexpr (std::is_same_v<T, UINT32>)
                    return destination->SetUINT32(key, stored);
                else if constexpr (std::is_same_v<T, GUID>)
                    return destination->SetGUID(key, stored);
                else if constexpr (std::is_same_v<T, std::wstring>)
                    return destination->SetString(key, stored.c_str());
                else
                    return destination->SetBlob(key, stored.data(), static_cast<UINT32>(stored.size()));
            },
            value);
    }
    return hr;
}

}  // namespace Platform
