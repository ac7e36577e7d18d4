/*
 * Subtracts from each band a running mean that already includes the current frame.
 */
#include "FeatureNormaliser.h"

#include <algorithm>

namespace kwov {

FeatureNormaliser::FeatureNormaliser(const FrontEndConfig& config)
    : start_(config.normStart),
      mean_(config.normStart),
      timeConstant_(config.normTimeConstant),
      priorFrames_(config.normPriorFrames) {}

void FeatureNormaliser::Reset() {
    mean_ = start_;
    frames_ = 0;
}

void FeatureNormaliser::Apply(float* values) {
    // With priorFrames_ 9 and timeConstant_ 100, the rate starts at 0.1 and stays at 0.01 from
    // frames_ 90 on.
    const float rate = std::max(1.0f / (float(frames_) + 1.0f + priorFrames_), 1.0f / timeConstant_);
    for (size_t b = 0; b < mean_.size(); ++b) {
        mean_[b] += rate * (values[b] - mean_[b]);
        values[b] -= mean_[b];
    }
    ++frames_;
}

}  // namespace kwov
