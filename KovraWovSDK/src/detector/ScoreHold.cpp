/*
 * Keeps the latest scores in a ring and returns their maximum at each step.
 */
#include "detector/ScoreHold.h"

#include <algorithm>

namespace Kwov {

ScoreHold::ScoreHold(uint32_t frames) : ring_(std::max<uint32_t>(frames, 1), 0.0f) {}

void ScoreHold::Reset() {
    // Old scores may stay: Step reads only the filled slots.
    next_ = 0;
    filled_ = 0;
}

float ScoreHold::Step(float score) {
    ring_[next_] = score;
    const auto size = static_cast<uint32_t>(ring_.size());
    next_ = (next_ + 1) % size;
    filled_ = std::min(filled_ + 1, size);
    return *std::max_element(ring_.begin(), ring_.begin() + filled_);
}

}  // namespace Kwov
