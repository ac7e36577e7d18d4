#include "frontend/HopBuffer.h"

#include <algorithm>

namespace Kwov {

size_t HopBuffer::Append(const int16_t* samples, size_t count) {
    const size_t taken = std::min(count, samples_.size() - size_);
    std::copy(samples, samples + taken, samples_.begin() + static_cast<std::ptrdiff_t>(size_));
    size_ += taken;
    return taken;
}

void HopBuffer::PadToFull() {
    std::fill(samples_.begin() + static_cast<std::ptrdiff_t>(size_), samples_.end(), int16_t{0});
    size_ = samples_.size();
}

}  // namespace Kwov
