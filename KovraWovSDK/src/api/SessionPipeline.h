#pragma once

// The stages a session runs its audio through, built from its models; private to the session's
// own files.

#include <cstdint>
#include <optional>
#include <vector>

#include "detector/NetworkShape.h"
#include "embedding/SecondStage.h"
#include "users/SpeakerProfile.h"
#include "api/Session.h"

namespace Kwov {

struct Session::Pipeline {
    explicit Pipeline(const AcousticModel& acoustic)
        : frontEnd(acoustic.frontEnd),
          hop(acoustic.frontEnd.hop),
          vad(acoustic.vad),
          trunk(acoustic.trunk),
          features(acoustic.frontEnd.melBands, 0.0f),
          silence(acoustic.frontEnd.hop, 0) {}

    // Hops of digital silence after which every frame's features, embedding and logit are those
    // of the frame before, bit for bit: the front end's window then holds nothing but zeros (the
    // bounded normaliser learns nothing from silence), and each causal convolution's memory
    // holds only the one output its input has repeated since. 0: never (a normaliser that keeps
    // adapting to silence changes every frame).
    static uint64_t SteadyAfter(const AcousticModel& acoustic, uint32_t headReach) {
        const FrontEndConfig& f = acoustic.frontEnd;
        if (f.normRange <= 0.0f) return 0;
        return (f.window + f.hop - 1) / f.hop + TrunkReach(acoustic.trunk) + headReach + 1;
    }

    FrontEnd frontEnd;
    HopBuffer hop;
    Vad vad;
    Trunk trunk;
    std::optional<Head> head;
    std::optional<DetectorScore> detectorScore;
    std::optional<UserScorer> user;
    std::optional<ScoreHold> hold;
    std::optional<SecondStage> second;
    std::optional<ScoreHold> phraseWindow;  // a user model's: the keyphrase score over its window
    std::optional<SpeakerWindow> voice;     // a user model's that knows its speaker
    std::vector<float> features;
    std::vector<int16_t> silence;
    uint64_t steadyAfter = 0;
    uint64_t silentHops = 0;
    const Eigen::VectorXf* embedding = nullptr;
    float logit = 0.0f;
};

}  // namespace Kwov
