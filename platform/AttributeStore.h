#pragma once
// The typed values behind an IMFAttributes object, with the Windows answers for missing keys and
// wrong types. COM objects that expose attributes forward to one of these.

#include "platform/MediaAttributes.h"

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace Platform {

// Holds one reference to a COM object.
class UnknownReference {
public:
    explicit UnknownReference(IUnknown* object) : object_(object) { object_->AddRef(); }
    UnknownReference(const UnknownReference& other) : UnknownReference(other.object_) {}
    UnknownReference& operator=(const UnknownReference& other);
    ~UnknownReference() { object_->Release(); }
    IUnknown* get() const { return object_; }

private:
    IUnknown* object_;
};

class AttributeStore {
public:
    HRESULT GetItemType(REFGUID key, MF_ATTRIBUTE_TYPE* type) const;
    HRESULT GetUINT32(REFGUID key, UINT32* value) const;
    HRESULT GetUINT64(REFGUID key, UINT64* value) const;
    HRESULT GetDouble(REFGUID key, double* value) const;
    HRESULT GetGUID(REFGUID key, GUID* value) const;
    HRESULT GetStringLength(REFGUID key, UINT32* length) const;
    HRESULT GetString(REFGUID key, LPWSTR buffer, UINT32 bufferLength, UINT32* length) const;
    HRESULT GetAllocatedString(REFGUID key, LPWSTR* value, UINT32* length) const;
    HRESULT GetBlobSize(REFGUID key, UINT32* size) const;
    HRESULT GetBlob(REFGUID key, UINT8* buffer, UINT32 bufferSize, UINT32* size) const;
    HRESULT GetAllocatedBlob(REFGUID key, UINT8** value, UINT32* size) const;
    HRESULT GetUnknown(REFGUID key, REFIID riid, LPVOID* object) const;
    HRESULT DeleteItem(REFGUID key);
    HRESULT DeleteAllItems();
    HRESULT SetUINT32(REFGUID key, UINT32 value);
    HRESULT SetUINT64(REFGUID key, UINT64 value);
    HRESULT SetDouble(REFGUID key, double value);
    HRESULT SetGUID(REFGUID key, REFGUID value);
    HRESULT SetString(REFGUID key, LPCWSTR value);
    HRESULT SetBlob(REFGUID key, const UINT8* value, UINT32 size);
    HRESULT SetUnknown(REFGUID key, IUnknown* value);
    HRESULT GetCount(UINT32* count) const;
    HRESULT CopyAllItems(IMFAttributes* destination) const;

private:
    // Alternatives in the order of the type codes returned by GetItemType.
    using Value = std::variant<UINT32, UINT64, double, GUID, std::wstring, std::vector<UINT8>, UnknownReference>;

    const Value* Find(REFGUID key) const;
    HRESULT Set(REFGUID key, Value value);
    template <typename T>
    HRESULT Get(REFGUID key, const T** value) const;
    // A copy of the stored value of type T.
    template <typename T>
    HRESULT Copy(REFGUID key, T* value) const;
    // The element count of the stored string or blob (T), without a terminating zero.
    template <typename T>
    HRESULT Length(REFGUID key, UINT32* length) const;

    std::vector<std::pair<GUID, Value>> items_; // few items: a list in insertion order is enough
};

} // namespace Platform
