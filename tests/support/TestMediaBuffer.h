#pragma once

#include <windows.h>
#include <mfapi.h>
#include <mfidl.h>

#include <cstdint>
#include <memory>
#include <vector>

// Recordings for tests: real Media Foundation memory buffers, and one whose Lock and Unlock
// fail on demand.

struct ReleaseMediaBuffer {
    void operator()(IMFMediaBuffer* buffer) const {
        if (buffer != nullptr) {
            buffer->Release();
        }
    }
};
using MediaBufferPtr = std::unique_ptr<IMFMediaBuffer, ReleaseMediaBuffer>;

// A memory buffer holding these samples as 32-bit floats; current length 4 bytes per sample.
MediaBufferPtr FloatRecording(const std::vector<float>& samples);
// The same, with the current length set to byteLength (which may cut a sample short).
MediaBufferPtr FloatRecording(const std::vector<float>& samples, DWORD byteLength);

// Wraps a real buffer; Lock and Unlock answer the scripted results, and a failed Lock hands
// out nothing.
class ScriptedMediaBuffer final : public IMFMediaBuffer {
public:
    explicit ScriptedMediaBuffer(MediaBufferPtr inner);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE Lock(BYTE** ppbBuffer, DWORD* pcbMaxLength, DWORD* pcbCurrentLength) override;
    HRESULT STDMETHODCALLTYPE Unlock() override;
    HRESULT STDMETHODCALLTYPE GetCurrentLength(DWORD* pcbCurrentLength) override;
    HRESULT STDMETHODCALLTYPE SetCurrentLength(DWORD cbCurrentLength) override;
    HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* pcbMaxLength) override;

    HRESULT lockResult = S_OK;
    HRESULT unlockResult = S_OK;
    int lockCalls = 0;
    int unlockCalls = 0;
    // Locks not yet matched by an Unlock call.
    int LockedNow() const { return lockCalls - unlockCalls; }

private:
    MediaBufferPtr inner;
    ULONG references = 1;
};
