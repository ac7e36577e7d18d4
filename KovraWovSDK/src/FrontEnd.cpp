/*
 * Turns each hop of 16-bit samples into one frame of normalised log mel features. Process slides
 * the hop into a window kept between calls, then runs Hann weighting, a real FFT, mel bands,
 * logarithm and mean removal in that order. Reset clears both memories, the window and the
 * normaliser.
 */
#include "FrontEnd.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <type_traits>

namespace Kwov {

struct FrontEnd::Fft {
    // kissfft's set-up is owned from its allocation on, so a failure of the next one frees it.
    struct Free {
        void operator()(kiss_fftr_cfg state) const { kiss_fftr_free(state); }
    };

    explicit Fft(uint32_t size) : cfg(kiss_fftr_alloc(int(size), 0, nullptr, nullptr)), out(size / 2 + 1) {
        // kiss_fftr_alloc returns null for an odd size as well as when memory runs out.
        if (cfg == nullptr) throw std::bad_alloc();
    }
    std::unique_ptr<std::remove_pointer_t<kiss_fftr_cfg>, Free> cfg;
    std::vector<kiss_fft_cpx> out;
};

FrontEnd::FrontEnd(const FrontEndConfig& config)
    : config_(config),
      mel_(config),
      normaliser_(config),
      window_(config.window, 0.0f),
      hann_(config.window),
      fftIn_(config.fftSize, 0.0f),
      power_(config.fftSize / 2 + 1),
      fft_(std::make_unique<Fft>(config.fftSize)) {
    for (uint32_t n = 0; n < config.window; ++n)
        hann_[n] = float(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(n) / double(config.window)));
}

// Defined here because unique_ptr needs the complete Fft to delete it.
FrontEnd::~FrontEnd() = default;

void FrontEnd::Reset() {
    std::fill(window_.begin(), window_.end(), 0.0f);
    normaliser_.Reset();
}

void FrontEnd::Process(const int16_t* hop, float* features) {
    const uint32_t keep = config_.window - config_.hop;
    std::copy(window_.begin() + config_.hop, window_.end(), window_.begin());
    for (uint32_t i = 0; i < config_.hop; ++i) window_[keep + i] = float(hop[i]) / 32768.0f;

    // The window must not exceed fftSize; entries of fftIn_ beyond it keep the zeros they were
    // built with.
    for (uint32_t n = 0; n < config_.window; ++n) fftIn_[n] = window_[n] * hann_[n];
    kiss_fftr(fft_->cfg.get(), fftIn_.data(), fft_->out.data());
    for (size_t k = 0; k < power_.size(); ++k)
        power_[k] = fft_->out[k].r * fft_->out[k].r + fft_->out[k].i * fft_->out[k].i;

    mel_.Apply(power_.data(), features);
    // The floor keeps the logarithm finite for a band without energy.
    for (uint32_t b = 0; b < config_.melBands; ++b) features[b] = std::log(features[b] + config_.logFloor);
    normaliser_.Apply(features);
}

}  // namespace Kwov
