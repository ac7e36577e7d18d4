#include "frontend/Vad.h"

#include <algorithm>
#include <cmath>

namespace Kwov {
namespace {
constexpr float kLevelRate = 0.2f;
}

void Vad::Reset() {
    started_ = false;
    floorDb_ = 0.0f;
    speechHold_ = 0;
    rawSpeech_ = false;
    haveSpeechLevel_ = false;
    speechLevelDb_ = 0.0f;
    quality_ = 0;
}

void Vad::Process(const std::vector<float>& window) {
    // Four sums side by side, so the additions need not wait for each other. The front end's
    // window holds 16-bit samples over 32768: every square and every partial sum is exact in
    // double, so the order of the additions cannot change the energy.
    double sums[4] = {0.0, 0.0, 0.0, 0.0};
    size_t i = 0;
    for (; i + 4 <= window.size(); i += 4)
        for (size_t k = 0; k < 4; ++k) sums[k] += double(window[i + k]) * window[i + k];
    for (; i < window.size(); ++i) sums[0] += double(window[i]) * window[i];
    const double sum = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    const float energyDb = float(10.0 * std::log10(sum / double(std::max<size_t>(window.size(), 1)) + 1e-10));

    if (!started_) {
        floorDb_ = std::max(energyDb, config_.floorMinDb);
        started_ = true;
    } else if (energyDb < floorDb_) {
        floorDb_ -= config_.floorFall * (floorDb_ - energyDb);
    } else {
        floorDb_ = std::min(energyDb, floorDb_ + config_.floorRiseDb);
    }
    floorDb_ = std::max(floorDb_, config_.floorMinDb);

    const float snr = energyDb - floorDb_;
    rawSpeech_ = snr > config_.thresholdDb && energyDb > config_.minSpeechDb;
    if (rawSpeech_) {
        // A new stretch of speech starts its level afresh; within one it is smoothed.
        speechLevelDb_ =
            haveSpeechLevel_ && speechHold_ > 0 ? speechLevelDb_ + kLevelRate * (energyDb - speechLevelDb_) : energyDb;
        haveSpeechLevel_ = true;
        speechHold_ = config_.hangoverFrames + 1;
    } else if (speechHold_ > 0) {
        --speechHold_;
    }
    const float estimate = speechHold_ > 0 ? speechLevelDb_ - floorDb_ : snr;
    quality_ = static_cast<int32_t>(std::clamp(std::lround(estimate), 0L, 120L));
}

}  // namespace Kwov
