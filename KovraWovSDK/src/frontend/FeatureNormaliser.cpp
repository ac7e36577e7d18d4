#include "frontend/FeatureNormaliser.h"

#include <algorithm>
#include <cmath>

namespace Kwov {

FeatureNormaliser::FeatureNormaliser(const FrontEndConfig& config)
    : start_(config.normStart),
      mean_(config.normStart),
      timeConstant_(config.normTimeConstant),
      priorFrames_(config.normPriorFrames),
      range_(config.normRange),
      silentLog_(std::log(config.logFloor) + config.normRange) {}

void FeatureNormaliser::Reset() {
    mean_ = start_;
    frames_ = 0;
}

void FeatureNormaliser::Apply(float* values) {
    if (range_ > 0.0f) {
        ApplyBounded(values);
        return;
    }
    const float rate = std::max(1.0f / (float(frames_) + 1.0f + priorFrames_), 1.0f / timeConstant_);
    for (size_t b = 0; b < mean_.size(); ++b) {
        mean_[b] += rate * (values[b] - mean_[b]);
        values[b] -= mean_[b];
    }
    ++frames_;
}

void FeatureNormaliser::ApplyBounded(float* values) {
    const size_t bands = mean_.size();
    const bool signal = *std::max_element(values, values + bands) > silentLog_;
    if (!signal && frames_ == 0) {
        // Nothing has set the level yet: silence is the bottom of the range.
        std::fill(values, values + bands, -range_);
        return;
    }
    // One floor for all bands, range below the loudest band's mean: what lies under it (a
    // filter's stop band, digital silence) reads the same at every input level.
    const float floor =
        (frames_ == 0 ? *std::max_element(values, values + bands) : *std::max_element(mean_.begin(), mean_.end())) -
        range_;
    const float rate = std::max(1.0f / (float(frames_) + 1.0f + priorFrames_), 1.0f / timeConstant_);
    for (size_t b = 0; b < bands; ++b) {
        const float e = std::max(values[b], floor);
        if (signal) mean_[b] = frames_ == 0 ? e : mean_[b] + rate * (e - mean_[b]);
        values[b] = std::max(e - mean_[b], -range_);
    }
    if (signal) ++frames_;
}

}  // namespace Kwov
