#pragma once

// Energy against an adaptive noise floor, with hangover (docs/model-formats.md, VADC).

#include <cstdint>
#include <vector>

#include "core/ModelParts.h"

namespace Kwov {

class Vad {
public:
    explicit Vad(const VadConfig& config) : config_(config) {}

    void Reset();
    // window: the front end's latest analysis window.
    void Process(const std::vector<float>& window);

    // 0 speech (hangover included), 1 otherwise; 1 before any frame.
    int32_t State() const { return speechHold_ > 0 ? 0 : 1; }
    // This frame alone above the floor, before hangover: used to trim enrolment takes.
    bool RawSpeech() const { return rawSpeech_; }
    // SNR estimate in dB, 0..120: while speech (hangover included), the speech level of the
    // current stretch against the noise floor; otherwise this frame against the floor.
    int32_t Quality() const { return quality_; }
    float FloorDb() const { return floorDb_; }

private:
    VadConfig config_;
    bool started_ = false;
    float floorDb_ = 0.0f;
    uint32_t speechHold_ = 0;
    bool rawSpeech_ = false;
    bool haveSpeechLevel_ = false;
    float speechLevelDb_ = 0.0f;
    int32_t quality_ = 0;
};

}  // namespace Kwov
