#pragma once

// A byte array made with new[] and handed out through the address of a pointer, owned from the
// moment it is stored there: also when the call that stored it throws afterwards (a log call
// out of memory), which a unique_ptr made from its result would never see.

#include <cstdint>

class OwnedBuffer {
public:
    OwnedBuffer() = default;
    ~OwnedBuffer() { delete[] bytes; }
    OwnedBuffer(const OwnedBuffer&) = delete;
    OwnedBuffer& operator=(const OwnedBuffer&) = delete;

    // For the call that hands the array out; whatever was held before is released first.
    uint8_t** Out() {
        Reset();
        return &bytes;
    }
    uint8_t* Get() const { return bytes; }
    void Reset() {
        delete[] bytes;
        bytes = nullptr;
    }

private:
    uint8_t* bytes = nullptr;
};
