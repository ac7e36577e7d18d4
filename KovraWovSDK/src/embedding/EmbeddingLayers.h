#pragma once

// The speech embedding's layers, run over as many frames as a caller holds: a whole window, or
// the newest rows of a stream. Each convolution gathers its inputs into columns (im2col) a tile
// of output positions at a time and multiplies them by its weights (ConvColumns). Tensors are
// stored position-major (frame, band, then channel), so a gathered column is a few contiguous
// runs of channels and a product's result is the next tensor as it stands.

#include <cstdint>
#include <vector>

#include "embedding/EmbeddingModel.h"

namespace Kwov {

class EmbeddingLayers {
public:
    // model must pass Validate and outlive this: its weights are multiplied where they stand.
    // The scratch every layer uses is allocated here.
    explicit EmbeddingLayers(const EmbeddingModel& model);

    size_t Count() const { return layers_.size(); }
    // An activation, which changes its input where it stands; a convolution or pool writes a new tensor.
    bool InPlace(size_t i) const;
    // Values of one frame of layer i's input and of its output.
    size_t InputFrameValues(size_t i) const;
    size_t OutputFrameValues(size_t i) const;
    // The frames of output layer i makes of frames input frames (at least its kernel's, less
    // its padding along frames).
    uint32_t OutputFrames(size_t i, uint32_t frames) const;
    // Layer i over frames input frames: to out, or where in stands when InPlace(i).
    void Run(size_t i, float* in, uint32_t frames, float* out);

private:
    struct Layer {
        EmbeddingLayerKind kind = EmbeddingLayerKind::Conv;
        uint32_t inChannels = 0, inBands = 0, outChannels = 0, outBands = 0;
        uint32_t kernelFrames = 0, kernelBands = 0, padTop = 0, padLeft = 0, padFrames = 0;
        float parameter = 0.0f;
        // The model's out × (kernelFrames·kernelBands·in) weights, column-major, so that a column
        // is in the order of a gathered one: kernel frame, kernel band, then input channel.
        const float* weights = nullptr;
        const float* bias = nullptr;
        uint32_t depth = 0;
    };

    static uint32_t FramesAfter(const Layer& layer, uint32_t frames);
    void Convolve(const Layer& layer, const float* in, uint32_t frames, float* out);
    void GatherColumns(const Layer& layer, const float* in, uint32_t frames, uint32_t firstPosition,
                       uint32_t positions);
    static void Pool(const Layer& layer, const float* in, uint32_t frames, float* out);

    std::vector<Layer> layers_;
    std::vector<float> columns_;
};

}  // namespace Kwov
