#pragma once

// Detector logit to a z score against impostor statistics, after a short moving average.

#include <cstdint>
#include <vector>

#include "core/ModelParts.h"

namespace Kwov {

class DetectorScore {
public:
    DetectorScore(const DetectionConfig& detection, const ZNormStats& stats);

    void Reset();
    // Returns z of the smoothed logit; LastSmoothed() gives the smoothed logit itself.
    float Step(float logit);
    float LastSmoothed() const { return smoothed_; }

private:
    std::vector<float> ring_;
    uint32_t filled_ = 0;
    uint32_t next_ = 0;
    double sum_ = 0.0;
    float smoothed_ = 0.0f;
    float mu_, sigma_;
};

}  // namespace Kwov
