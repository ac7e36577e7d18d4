#pragma once

// Causal per-band mean removal: a running mean that starts from configured values, adapts fast
// over the first frames and then forgets with a fixed time constant.

#include <cstdint>
#include <vector>

#include "ModelParts.h"

namespace kwov {

class FeatureNormaliser {
public:
    explicit FeatureNormaliser(const FrontEndConfig& config);

    void Reset();
    // In place: log energies in, normalised features out.
    void Apply(float* values);

private:
    std::vector<float> start_;
    std::vector<float> mean_;
    float timeConstant_;
    float priorFrames_;
    uint64_t frames_ = 0;
};

}  // namespace kwov
