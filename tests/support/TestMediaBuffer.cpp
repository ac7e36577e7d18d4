/*
 * Builds real media buffers from float samples and wraps one so that Lock and Unlock can be made
 * to fail. FloatRecording fills a buffer under lock and then sets its length; ScriptedMediaBuffer
 * counts the lock calls and passes what is not scripted on to the buffer it owns.
 */
#include "support/TestMediaBuffer.h"

#include <cstring>
#include <stdexcept>

MediaBufferPtr FloatRecording(const std::vector<float>& samples) {
    return FloatRecording(samples, static_cast<DWORD>(samples.size() * sizeof(float)));
}

MediaBufferPtr FloatRecording(const std::vector<float>& samples, DWORD byteLength) {
    const DWORD capacity = static_cast<DWORD>(samples.size() * sizeof(float));
    IMFMediaBuffer* created = nullptr;
    // The larger size is taken so that both the samples and the stated length fit. Three samples
    // need 12 bytes: a byteLength of 10 allocates 12, and one of 16 allocates 16, with the last 4
    // not filled from the samples.
    if (FAILED(MFCreateMemoryBuffer(capacity > byteLength ? capacity : byteLength, &created))) {
        throw std::runtime_error("MFCreateMemoryBuffer failed");
    }
    // Owned from here on, so the throws below release the buffer.
    MediaBufferPtr buffer(created);
    BYTE* bytes = nullptr;
    DWORD maxLength = 0;
    if (FAILED(buffer->Lock(&bytes, &maxLength, nullptr))) {
        throw std::runtime_error("cannot lock a new media buffer");
    }
    if (!samples.empty()) {
        std::memcpy(bytes, samples.data(), capacity);
    }
    buffer->Unlock();
    // A new memory buffer has a current length of 0, and copying does not change it.
    if (FAILED(buffer->SetCurrentLength(byteLength))) {
        throw std::runtime_error("cannot set the media buffer length");
    }
    return buffer;
}

ScriptedMediaBuffer::ScriptedMediaBuffer(MediaBufferPtr inner) : inner(std::move(inner)) {}

HRESULT STDMETHODCALLTYPE ScriptedMediaBuffer::QueryInterface(REFIID riid, void** ppvObject) {
    if (ppvObject == nullptr) {
        return E_POINTER;
    }
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IMFMediaBuffer)) {
        *ppvObject = static_cast<IMFMediaBuffer*>(this);
        AddRef();
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

// Tests own these on the stack; the count only tells whether the code under test balanced it.
ULONG STDMETHODCALLTYPE ScriptedMediaBuffer::AddRef() { return ++references; }

ULONG STDMETHODCALLTYPE ScriptedMediaBuffer::Release() { return --references; }

HRESULT STDMETHODCALLTYPE ScriptedMediaBuffer::Lock(BYTE** ppbBuffer, DWORD* pcbMaxLength, DWORD* pcbCurrentLength) {
    ++lockCalls;
    if (FAILED(lockResult)) {
        return lockResult;
    }
    return inner->Lock(ppbBuffer, pcbMaxLength, pcbCurrentLength);
}

HRESULT STDMETHODCALLTYPE ScriptedMediaBuffer::Unlock() {
    ++unlockCalls;
    // The real buffer is unlocked even when a failure is scripted, so it does not stay locked
    // behind the reported error.
    const HRESULT result = inner->Unlock();
    return FAILED(unlockResult) ? unlockResult : result;
}

HRESULT STDMETHODCALLTYPE ScriptedMediaBuffer::GetCurrentLength(DWORD* pcbCurrentLength) {
    return inner->GetCurrentLength(pcbCurrentLength);
}

HRESULT STDMETHODCALLTYPE ScriptedMediaBuffer::SetCurrentLength(DWORD cbCurrentLength) {
    return inner->SetCurrentLength(cbCurrentLength);
}

HRESULT STDMETHODCALLTYPE ScriptedMediaBuffer::GetMaxLength(DWORD* pcbMaxLength) {
    return inner->GetMaxLength(pcbMaxLength);
}
