#pragma once
// The typed values behind an IMFAttributes object, with the Windows answers for missing keys and
// wrong types. COM objects that expose attributes forward to one of these. Only the value types
// the library, kwd and the tests set are kept (32-bit integers, GUIDs, strings, blobs); the
// other accessors answer E_NOTIMPL in the objects.

#include "platform/MediaAttributes.h"

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace Platform {

class AttributeStore {
public:
    HRESULT GetItemType(REFGUID key, MF_ATTRIBUTE_TYPE* type) const;
    HRESULT GetUINT32(REFGUID key, UINT32* value) const;
    HRESULT GetGUID(REFGUID key, GUID* value) const;
    HRESULT GetString(REFGUID key, LPWSTR buffer, UINT32 bufferLength, UINT32* length) const;
    HRESULT GetBlob(REFGUID key, UINT8* buffer, UINT32 bufferSize, UINT32* size) const;
    HRESULT DeleteItem(REFGUID key);
    HRESULT DeleteAllItems();
    HRESULT SetUINT32(REFGUID key, UINT32 value);
    HRESULT SetGUID(REFGUID key, REFGUID value);
    HRESULT SetString(REFGUID key, LPCWSTR value);
    HRESULT SetBlob(REFGUID key, const UINT8* value, UINT32 size);
    HRESULT GetCount(UINT32* count) const;
    HRESULT CopyAllItems(IMFAttributes* destination) const;

private:
    // Alternatives in the order of the type codes returned by GetItemType.
    using Value = std::variant<UINT32, GUID, std::wstring, std::vector<UINT8>>;

    const Value* Find(REFGUID key) const;
    HRESULT Set(REFGUID key, Value value);
    template <typename T>
    HRESULT Get(REFGUID key, const T** value) const;
    // A copy of the stored value of type T.
    template <typename T>
    HRESULT Copy(REFGUID key, T* value) const;

    std::vector<std::pair<GUID, Value>> items_;  // few items: a list in insertion order is enough
};

}  // namespace Platform
