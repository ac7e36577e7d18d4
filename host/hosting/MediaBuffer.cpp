/*
 * Copies a recording's float samples into a Media Foundation memory buffer that the object owns,
 * turning each failure into a KwdError.
 */
#include "host/hosting/MediaBuffer.h"

#include <cstring>
#include <limits>

#include "host/base/HresultNames.h"
#include "host/base/KwdError.h"

namespace Kwd {

MediaBuffer::MediaBuffer(const std::vector<float>& samples) {
    // Keeps the byte count within a DWORD: at four bytes a sample, at most 1073741823 samples
    // pass.
    if (samples.size() > std::numeric_limits<DWORD>::max() / sizeof(float)) {
        throw KwdError(ExitBadInput, "a recording longer than a media buffer can hold");
    }
    const DWORD bytes = static_cast<DWORD>(samples.size() * sizeof(float));
    HRESULT result = MFCreateMemoryBuffer(bytes, &buffer);
    if (FAILED(result)) {
        buffer = nullptr;
        throw KwdError(ExitAdapter, "MFCreateMemoryBuffer failed: " + HresultName(result));
    }
    BYTE* data = nullptr;
    result = buffer->Lock(&data, nullptr, nullptr);
    if (FAILED(result)) {
        // The destructor does not run when a constructor throws, so the buffer is released here.
        buffer->Release();
        buffer = nullptr;
        throw KwdError(ExitAdapter, "cannot lock a media buffer: " + HresultName(result));
    }
    if (bytes > 0) {
        std::memcpy(data, samples.data(), bytes);
    }
    buffer->Unlock();
    // A new memory buffer reports a current length of zero until this is set.
    buffer->SetCurrentLength(bytes);
}

MediaBuffer::~MediaBuffer() {
    if (buffer != nullptr) {
        buffer->Release();
    }
}

}  // namespace Kwd
