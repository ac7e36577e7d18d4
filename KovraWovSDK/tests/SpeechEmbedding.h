#pragma once

// The speech embedding of one window: inputFrames mel frames to kSpeechEmbeddingDims values,
// every layer over the whole window. The engine computes it on a stream (EmbeddingStream, with
// the same layers); this is the reference the tests and the benchmark hold it against.

#include <cstdint>
#include <vector>

#include "embedding/EmbeddingLayers.h"
#include "embedding/EmbeddingModel.h"

namespace Kwov {

class SpeechEmbedding {
public:
    // model must pass Validate and outlive this. Every buffer Embed uses is allocated here.
    explicit SpeechEmbedding(const EmbeddingModel& model);

    // mel: model.inputFrames frames of model.melBands values, frame-major; out:
    // kSpeechEmbeddingDims values.
    void Embed(const float* mel, float* out);

private:
    EmbeddingLayers layers_;
    uint32_t inputFrames_;
    size_t inputValues_;
    std::vector<float> tensorA_, tensorB_;
};

}  // namespace Kwov
