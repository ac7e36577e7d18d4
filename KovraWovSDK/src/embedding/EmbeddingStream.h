#pragma once

// The speech embedding on a stream of mel frames, each layer computing only the rows new
// frames add. The network slides along frames (SlidesOver): an output row of a layer reads a
// fixed run of its input rows, so each layer's input keeps only the rows its next output still
// reads (its kernel's overlap) and the new ones. The layers run once a step, when a window's
// last frame arrives; a new embedding costs about a seventh of a whole window's.
//
// A stream that begins with frames equal to a given silent frame (a second stage's lead of
// digital silence, or a recording's) computes none of the rows those frames alone decide: every
// such row of a layer is the same, made once here from one run of the layer, and copied.

#include <cstdint>
#include <vector>

#include "embedding/EmbeddingLayers.h"
#include "embedding/EmbeddingModel.h"

namespace Kwov {

class EmbeddingStream {
public:
    // model must pass Validate and SlidesOver, and outlive this. Every buffer is allocated here.
    // silence: model.melBands values, the frame whose rows are copied; none: every row computed.
    explicit EmbeddingStream(const EmbeddingModel& model, const float* silence = nullptr);

    // Forgets every frame fed.
    void Restart();
    // frame: model.melBands values. Once inputFrames frames have been fed since the restart,
    // every step-th frame completes the embedding of the newest inputFrames: writes it to out
    // and returns true.
    bool Push(const float* frame, float* out);

private:
    // The newest rows of a layer's input (of the embedding at the end), frame-major; the first
    // `silent` of them are those the silent frames alone decide.
    struct Rows {
        std::vector<float> values;
        size_t frameValues = 0;
        uint32_t frames = 0;
        uint32_t silent = 0;
        // The row silent frames give, after the activations that work in place on it.
        std::vector<float> silentRow;
        float* At(uint32_t frame) { return values.data() + frame * frameValues; }
    };

    // Runs the layers over the `fresh` frames fed since they last ran.
    void RunLayers(uint32_t fresh);

    EmbeddingLayers layers_;
    uint32_t inputFrames_, step_;
    // Frames fed since the layers last ran, and how many they run at: the first window's frames
    // beyond whole steps, then a step, so that every run ends a window.
    uint32_t pending_ = 0, due_ = 0;
    // Per layer: frames from one output frame's inputs to the next's, and the frames one reads.
    std::vector<uint32_t> strides_, kernels_;
    // The input of each convolution and pool, then the embedding.
    std::vector<Rows> rows_;
    std::vector<float> silence_;  // empty: no silent rows
};

}  // namespace Kwov
