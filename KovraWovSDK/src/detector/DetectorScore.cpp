#include "detector/DetectorScore.h"

#include <algorithm>

namespace Kwov {

DetectorScore::DetectorScore(const DetectionConfig& detection, const ZNormStats& stats)
    : ring_(std::max<uint32_t>(detection.smoothingFrames, 1), 0.0f), mu_(stats.mu), sigma_(stats.sigma) {}

void DetectorScore::Reset() {
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    filled_ = next_ = 0;
    sum_ = 0.0;
    smoothed_ = 0.0f;
}

float DetectorScore::Step(float logit) {
    sum_ += double(logit) - ring_[next_];
    ring_[next_] = logit;
    next_ = (next_ + 1) % static_cast<uint32_t>(ring_.size());
    filled_ = std::min<uint32_t>(filled_ + 1, static_cast<uint32_t>(ring_.size()));
    // Until the ring is full, average what has been seen so the first frames are not damped.
    smoothed_ = float(sum_ / filled_);
    return (smoothed_ - mu_) / sigma_;
}

}  // namespace Kwov
