#include "frontend/MelFilterbank.h"

#include <cmath>

namespace Kwov {

float HzToMel(float hz) { return 2595.0f * std::log10(1.0f + hz / 700.0f); }
float MelToHz(float mel) { return 700.0f * (std::pow(10.0f, mel / 2595.0f) - 1.0f); }

MelFilterbank::MelFilterbank(const FrontEndConfig& config) {
    const uint32_t bins = config.fftSize / 2 + 1;
    const float lowMel = HzToMel(config.melLowHz);
    const float highMel = HzToMel(config.melHighHz);
    std::vector<float> edges(config.melBands + 2);
    for (size_t i = 0; i < edges.size(); ++i)
        edges[i] = MelToHz(lowMel + (highMel - lowMel) * float(i) / float(config.melBands + 1));

    // Each bin's frequency once; a filter's weights only over the bins inside it.
    std::vector<float> binHz(bins);
    for (uint32_t k = 0; k < bins; ++k) binHz[k] = float(k) * float(config.sampleRate) / float(config.fftSize);
    filters_.resize(config.melBands);
    for (uint32_t m = 0; m < config.melBands; ++m) {
        const float left = edges[m], centre = edges[m + 1], right = edges[m + 2];
        Filter& f = filters_[m];
        bool started = false;
        for (uint32_t k = 0; k < bins && binHz[k] < right; ++k) {
            const float hz = binHz[k];
            if (!(hz > left)) continue;
            const float w = hz <= centre ? (hz - left) / (centre - left) : (right - hz) / (right - centre);
            if (w > 0.0f) {
                if (!started) f.firstBin = k;
                started = true;
                f.weights.resize(k - f.firstBin + 1, 0.0f);
                f.weights[k - f.firstBin] = w;
            }
        }
    }
}

void MelFilterbank::Apply(const float* power, float* bands) const {
    for (size_t m = 0; m < filters_.size(); ++m) {
        const Filter& f = filters_[m];
        float sum = 0.0f;
        for (size_t i = 0; i < f.weights.size(); ++i) sum += f.weights[i] * power[f.firstBin + i];
        bands[m] = sum;
    }
}

}  // namespace Kwov
