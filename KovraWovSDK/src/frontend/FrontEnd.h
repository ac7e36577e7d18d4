#pragma once

// Samples to normalised log-mel features, one frame per hop (docs/model-formats.md, FRNT).

#include <cstdint>
#include <memory>
#include <vector>

#include "frontend/RealFft.h"
#include "frontend/FeatureNormaliser.h"
#include "frontend/MelFilterbank.h"
#include "core/ModelParts.h"

namespace Kwov {

class FrontEnd {
public:
    explicit FrontEnd(const FrontEndConfig& config);
    ~FrontEnd();
    FrontEnd(const FrontEnd&) = delete;
    FrontEnd& operator=(const FrontEnd&) = delete;

    void Reset();
    // hop holds config.hop samples; features receives config.melBands values.
    void Process(const int16_t* hop, float* features);
    // The latest analysis window, samples scaled to [-1, 1), oldest first.
    const std::vector<float>& Window() const { return window_; }
    const FrontEndConfig& Config() const { return config_; }

private:
    FrontEndConfig config_;
    MelFilterbank mel_;
    FeatureNormaliser normaliser_;
    std::vector<float> window_;
    std::vector<float> hann_;
    std::vector<float> fftIn_;
    std::vector<float> power_;
    RealFft fft_;
};

}  // namespace Kwov
