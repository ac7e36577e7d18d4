#pragma once

// What the second stage is made of, as the keyphrase model carries it (SEMB, SSTG): the speech
// embedding and the head over its last embeddings, with the head's statistics and its gate.

#include <cstdint>
#include <vector>

#include "EmbeddingModel.h"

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
}  // namespace SecondStageBounds

struct SecondStageModel {
    EmbeddingModel embedding;
    SecondStageHead head;
};

// Every size agrees and every value is finite; sigma is positive.
bool Validate(const SecondStageHead& head);

}  // namespace Kwov
