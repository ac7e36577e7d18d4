#pragma once

// Triangular filters on the HTK mel scale, applied to a power spectrum.

#include <cstdint>
#include <vector>

#include "core/ModelParts.h"

namespace Kwov {

float HzToMel(float hz);
float MelToHz(float mel);

class MelFilterbank {
public:
    explicit MelFilterbank(const FrontEndConfig& config);

    // power has fftSize / 2 + 1 bins; bands receives melBands energies.
    void Apply(const float* power, float* bands) const;
    uint32_t Bands() const { return static_cast<uint32_t>(filters_.size()); }

private:
    struct Filter {
        uint32_t firstBin = 0;
        std::vector<float> weights;  // only the non-zero span
    };
    std::vector<Filter> filters_;
};

}  // namespace Kwov
