#pragma once

// The speech embedding on a stream of mel frames, each layer computing only the rows new
// frames add. The network slides along frames (SlidesOver): an output row of a layer reads a
// fixed run of its input rows, so each layer's input keeps only the rows its next output still
// reads (its kernel's overlap) and the new ones. The layers run once a step, when a window's
// last frame arrives; a new embedding costs about a seventh of a whole window's.

#include <cstdint>
#include <vector>

#include "embedding/EmbeddingLayers.h"
#include "embedding/EmbeddingModel.h"

namespace Kwov {

class EmbeddingStream {
public:
    // model must pass Validate and SlidesOver, and outlive this. Every buffer is allocated here.
    explicit EmbeddingStream(const EmbeddingModel& model);

    // Forgets every frame fed.
    void Restart();
    // frame: model.melBands values. Once inputFrames frames have been fed since the restart,
    // every step-th frame completes the embedding of the newest inputFrames: writes it to out
    // and returns true.
    bool Push(const float* frame, float* out);

private:
    // The newest rows of a layer's input (of the embedding at the end), frame-major.
    struct Rows {
        std::vector<float> values;
        size_t frameValues = 0;
        uint32_t frames = 0;
        float* At(uint32_t frame) { return values.data() + frame * frameValues; }
    };

    EmbeddingLayers layers_;
    uint32_t inputFrames_, step_;
    // Frames fed since the layers last ran, and how many they run at: the first window's frames
    // beyond whole steps, then a step, so that every run ends a window.
    uint32_t pending_ = 0, due_ = 0;
    // Per layer: frames from one output frame's inputs to the next's.
    std::vector<uint32_t> strides_;
    // The input of each convolution and pool, then the embedding.
    std::vector<Rows> rows_;
};

}  // namespace Kwov
