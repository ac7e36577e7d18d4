#pragma once

// What the second stage is made of, as the keyphrase model carries it (SEMB, SSTG): the speech
// embedding and the head over its last embeddings, with the head's statistics and its gate.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "embedding/EmbeddingModel.h"

namespace Kwov {

struct SecondStageHead {
    uint32_t window = 16;  // embeddings the head reads
    uint32_t hidden = 64;
    // [window][kSpeechEmbeddingDims][hidden], the order the engine multiplies in (an image
    // stores [hidden][kSpeechEmbeddingDims][window]; the codec turns one into the other).
    std::vector<float> conv;
    std::vector<float> convBias;                // [hidden]
    std::vector<float> norm1Gain, norm1Offset;  // [hidden]
    std::vector<float> linear;                  // [hidden][hidden]
    std::vector<float> linearBias;              // [hidden]
    std::vector<float> norm2Gain, norm2Offset;  // [hidden]
    std::vector<float> output;                  // [hidden]
    float outputBias = 0.0f;
    // The head's logit statistics over impostor speech, as ZNST's for the detector.
    float mu = 0.0f;
    float sigma = 1.0f;
    // The stage runs from this detector z-score on; below it the score is the detector's plus closed.
    float gate = 0.0f;
    float closed = 0.0f;
};

namespace SecondStageBounds {
constexpr uint32_t kMaxWindow = 64;
constexpr uint32_t kMaxHidden = 256;
// Samples one window of the head reads (10 s at 16 kHz; the packs' read 2 s): its rings of
// samples and frames are that long.
constexpr uint64_t kMaxWindowSamples = 160000;
}  // namespace SecondStageBounds

// The chunks a decoded model is stored in (SEMB, SSTG), encoded the first time an image carries
// the model again (a user model, then its package) and copied from then on. Only decoded models,
// which nothing changes, have them; a copy of a model starts without, as it may be changed.
struct EncodedSecondStage {
    std::once_flag once;
    std::vector<uint8_t> embedding, head;
};
class EncodedOnce {
public:
    EncodedOnce() = default;
    EncodedOnce(const EncodedOnce&) {}
    EncodedOnce& operator=(const EncodedOnce&) {
        chunks.reset();
        return *this;
    }
    std::shared_ptr<EncodedSecondStage> chunks;
};

struct SecondStageModel {
    EmbeddingModel embedding;
    SecondStageHead head;
    // CRC-32 of the SEMB then the SSTG payload it was read from (0: not read from an image): what
    // a ZNorm population names the keyphrase model's stage by.
    uint32_t identity = 0;
    mutable EncodedOnce encoded;
};

// Every size agrees and every value is finite; sigma is positive.
bool Validate(const SecondStageHead& head);

// Mel frames one window of the head reads: (window - 1) · step + inputFrames.
uint64_t WindowFrames(const SecondStageModel& model);
// Samples they span, hop · (frames - 1) + fftSize, at most kMaxWindowSamples.
bool WindowInBounds(const SecondStageModel& model);
// The stage steps by the session's hops, so it runs only on a front end of its own hop.
bool StepsBy(const SecondStageModel& model, uint32_t frontEndHop);

}  // namespace Kwov
