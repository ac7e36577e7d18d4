// A plain memory IMFMediaBuffer, as MFCreateMemoryBuffer gives on Windows.

#include "platform/MediaBuffer.h"

#include <atomic>
#include <new>
#include <vector>

namespace Platform {
namespace {

class MemoryBuffer final : public IMFMediaBuffer {
public:
    explicit MemoryBuffer(DWORD maxLength) : bytes_(maxLength == 0 ? 1 : maxLength), maxLength_(maxLength) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override
    {
        if (ppvObject == nullptr)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IMFMediaBuffer) {
            *ppvObject = static_cast<IMFMediaBuffer*>(this);
            AddRef();
            return S_OK;
        }
        *ppvObject = nullptr;
        return E_NOINTERFACE;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }

    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE Lock(BYTE** ppbBuffer, DWORD* pcbMaxLength, DWORD* pcbCurrentLength) override
    {
        if (ppbBuffer == nullptr)
            return E_INVALIDARG;
        *ppbBuffer = bytes_.data(); // never null, even for a zero-length buffer
        if (pcbMaxLength != nullptr)
            *pcbMaxLength = maxLength_;
        if (pcbCurrentLength != nullptr)
            *pcbCurrentLength = currentLength_;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Unlock() override { return S_OK; }

    HRESULT STDMETHODCALLTYPE GetCurrentLength(DWORD* pcbCurrentLength) override
    {
        if (pcbCurrentLength == nullptr)
            return E_INVALIDARG;
        *pcbCurrentLength = currentLength_;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetCurrentLength(DWORD cbCurrentLength) override
    {
        if (cbCurrentLength > maxLength_)
            return E_INVALIDARG;
        currentLength_ = cbCurrentLength;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* pcbMaxLength) override
    {
        if (pcbMaxLength == nullptr)
            return E_INVALIDARG;
        *pcbMaxLength = maxLength_;
        return S_OK;
    }

private:
    std::atomic<ULONG> references_{1};
    std::vector<BYTE> bytes_;
    DWORD maxLength_;
    DWORD currentLength_ = 0;
};

} // namespace
} // namespace Platform

extern "C" HRESULT WINAPI MFCreateMemoryBuffer(DWORD cbMaxLength, IMFMediaBuffer** ppBuffer)
{
    if (ppBuffer == nullptr)
        return E_POINTER;
    try {
        *ppBuffer = new Platform::MemoryBuffer(cbMaxLength);
    } catch (const std::bad_alloc&) {
        *ppBuffer = nullptr;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
