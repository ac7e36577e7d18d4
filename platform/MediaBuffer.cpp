// A plain memory IMFMediaBuffer, as MFCreateMemoryBuffer gives on Windows.

#include "ComObject.h"

#include "platform/MediaBuffer.h"

#include <new>
#include <vector>

namespace Platform {
namespace {

// The bytes are allocated once and never resized, so the address Lock gives stays valid until the
// last reference is released. Locks are not counted, and Unlock has nothing to undo.
class MemoryBuffer final : public ComObject<MemoryBuffer, IMFMediaBuffer, E_POINTER, IID_IMFMediaBuffer> {
public:
    // One byte is allocated even for length 0, so that data() is not null; maxLength_ still
    // reports the 0 asked for.
    explicit MemoryBuffer(DWORD maxLength) : bytes_(maxLength == 0 ? 1 : maxLength), maxLength_(maxLength) {}

    HRESULT STDMETHODCALLTYPE Lock(BYTE** ppbBuffer, DWORD* pcbMaxLength, DWORD* pcbCurrentLength) override {
        if (ppbBuffer == nullptr) return E_INVALIDARG;
        *ppbBuffer = bytes_.data();  // never null, even for a zero-length buffer
        if (pcbMaxLength != nullptr) *pcbMaxLength = maxLength_;
        if (pcbCurrentLength != nullptr) *pcbCurrentLength = currentLength_;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Unlock() override { return S_OK; }

    HRESULT STDMETHODCALLTYPE GetCurrentLength(DWORD* pcbCurrentLength) override {
        if (pcbCurrentLength == nullptr) return E_INVALIDARG;
        *pcbCurrentLength = currentLength_;
        return S_OK;
    }

    // Only the recorded length changes, not the bytes. It starts at 0, so whoever fills the buffer
    // must set it. With a maximum of 320, 320 is accepted and 321 refused, leaving the old length.
    HRESULT STDMETHODCALLTYPE SetCurrentLength(DWORD cbCurrentLength) override {
        if (cbCurrentLength > maxLength_) return E_INVALIDARG;
        currentLength_ = cbCurrentLength;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* pcbMaxLength) override {
        if (pcbMaxLength == nullptr) return E_INVALIDARG;
        *pcbMaxLength = maxLength_;
        return S_OK;
    }

private:
    std::vector<BYTE> bytes_;
    DWORD maxLength_;
    DWORD currentLength_ = 0;
};

}  // namespace
}  // namespace Platform

// The new object starts with one reference, which the caller must release.
extern "C" HRESULT WINAPI MFCreateMemoryBuffer(DWORD cbMaxLength, IMFMediaBuffer** ppBuffer) {
    if (ppBuffer == nullptr) return E_POINTER;
    try {
        *ppBuffer = new Platform::MemoryBuffer(cbMaxLength);
    } catch (const std::bad_alloc&) {
        *ppBuffer = nullptr;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
