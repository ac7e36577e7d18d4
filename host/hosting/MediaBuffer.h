#pragma once

// Recordings for the adapter: samples copied into Media Foundation memory buffers, released
// when the owner goes.

#include <mfapi.h>
#include <mfidl.h>

#include <vector>

namespace Kwd {

class MediaBuffer {
public:
    // Throws KwdError when the buffer cannot be made (the HRESULT by name).
    explicit MediaBuffer(const std::vector<float>& samples);
    ~MediaBuffer();
    MediaBuffer(MediaBuffer&& other) noexcept : buffer(other.buffer) { other.buffer = nullptr; }
    MediaBuffer(const MediaBuffer&) = delete;
    MediaBuffer& operator=(const MediaBuffer&) = delete;
    MediaBuffer& operator=(MediaBuffer&&) = delete;

    IMFMediaBuffer* Get() const { return buffer; }

private:
    IMFMediaBuffer* buffer = nullptr;
};

}  // namespace Kwd
