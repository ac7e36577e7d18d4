#pragma once

// Causal per-band mean removal: a running mean that starts from configured values, adapts fast
// over the first frames and then forgets with a fixed time constant. With a range, features
// are bounded below and silent frames neither count as history nor move the mean.

#include <cstdint>
#include <vector>

#include "core/ModelParts.h"

namespace Kwov {

class FeatureNormaliser {
public:
    explicit FeatureNormaliser(const FrontEndConfig& config);

    void Reset();
    // In place: log energies in, normalised features out.
    void Apply(float* values);

private:
    void ApplyBounded(float* values);

    std::vector<float> start_;
    std::vector<float> mean_;
    float timeConstant_;
    float priorFrames_;
    float range_;
    float silentLog_;
    uint64_t frames_ = 0;
};

}  // namespace Kwov
