#pragma once

// Collects fed samples of any frame length into hops of the front end's size.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Kwov {

class HopBuffer {
public:
    explicit HopBuffer(uint32_t hop) : samples_(hop, 0) {}

    // Takes samples until the hop is full; returns how many were taken.
    size_t Append(const int16_t* samples, size_t count);
    bool Full() const { return size_ == samples_.size(); }
    bool Empty() const { return size_ == 0; }
    // Zero-pads a partial hop so the flush can run it.
    void PadToFull();
    void Clear() { size_ = 0; }
    const int16_t* Data() const { return samples_.data(); }
    uint32_t HopSize() const { return static_cast<uint32_t>(samples_.size()); }

private:
    std::vector<int16_t> samples_;
    size_t size_ = 0;
};

}  // namespace Kwov
