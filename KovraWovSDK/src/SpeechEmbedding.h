#pragma once

// The speech embedding's network: inputFrames mel frames to kSpeechEmbeddingDims values. Each
// convolution gathers its inputs into columns (im2col) a tile of output positions at a time and
// multiplies them by its weights with Eigen. Tensors are stored position-major (frame, band, then
// channel), so a gathered column is a few contiguous runs of channels and a product's result is
// the next tensor as it stands.

#include <Eigen/Dense>
#include <cstdint>
#include <vector>

#include "EmbeddingModel.h"

namespace Kwov {

class SpeechEmbedding {
public:
    // model must pass Validate, and SlidesOver(model, most) when most > 1. Every buffer Embed
    // uses is allocated here.
    explicit SpeechEmbedding(const EmbeddingModel& model, uint32_t most = 1);

    // mel: model.inputFrames + (count - 1) · model.step frames of model.melBands values,
    // frame-major; out: count × kSpeechEmbeddingDims values, one embedding after the other.
    // 1 <= count <= most. One run over the frames of several costs far less than each alone.
    void Embed(const float* mel, float* out, uint32_t count = 1);

private:
    struct Layer {
        EmbeddingLayerKind kind = EmbeddingLayerKind::Conv;
        EmbeddingTensorShape in, out;  // set by Shape for the count at hand
        uint32_t kernelFrames = 0, kernelBands = 0, padTop = 0, padLeft = 0;
        float parameter = 0.0f;
        // out × (kernelFrames·kernelBands·in), columns in the order of a gathered column:
        // kernel frame, kernel band, then input channel.
        Eigen::MatrixXf weights;
        Eigen::VectorXf bias;
    };

    void Shape(uint32_t count);
    void Convolve(const Layer& layer, const float* in, float* out);
    void GatherColumns(const Layer& layer, const float* in, uint32_t firstPosition, uint32_t positions);
    static void Pool(const Layer& layer, const float* in, float* out);

    std::vector<Layer> layers_;
    std::vector<EmbeddingLayer> shapes_;  // the model's layers without their weights
    uint32_t inputFrames_, bands_, step_, most_;
    uint32_t shapedFor_ = 0;
    std::vector<float> tensorA_, tensorB_;
    std::vector<float> columns_;
};

}  // namespace Kwov
