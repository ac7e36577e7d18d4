#include "frontend/FrontEnd.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <type_traits>

namespace Kwov {

FrontEnd::FrontEnd(const FrontEndConfig& config)
    : config_(config),
      mel_(config),
      normaliser_(config),
      window_(config.window, 0.0f),
      hann_(config.window),
      fftIn_(config.fftSize, 0.0f),
      power_(config.fftSize / 2 + 1),
      fft_(config.fftSize) {
    for (uint32_t n = 0; n < config.window; ++n)
        hann_[n] = float(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(n) / double(config.window)));
}

FrontEnd::~FrontEnd() = default;

void FrontEnd::Reset() {
    std::fill(window_.begin(), window_.end(), 0.0f);
    normaliser_.Reset();
}

void FrontEnd::Process(const int16_t* hop, float* features) {
    const uint32_t keep = config_.window - config_.hop;
    std::copy(window_.begin() + config_.hop, window_.end(), window_.begin());
    for (uint32_t i = 0; i < config_.hop; ++i) window_[keep + i] = float(hop[i]) / 32768.0f;

    for (uint32_t n = 0; n < config_.window; ++n) fftIn_[n] = window_[n] * hann_[n];
    fft_.Power(fftIn_.data(), power_.data());

    mel_.Apply(power_.data(), features);
    for (uint32_t b = 0; b < config_.melBands; ++b) features[b] = std::log(features[b] + config_.logFloor);
    normaliser_.Apply(features);
}

}  // namespace Kwov
