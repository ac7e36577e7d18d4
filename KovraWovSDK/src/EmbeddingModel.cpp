/*
 * Decides whether a model's sizes and values fit together before anything computes with them.
 * EmbeddingLayerOutput holds the shape rules of a single layer; Validate and SlidesOver both feed
 * it each layer in turn, passing one layer's output shape on as the next one's input, and stop at
 * the first refusal. Validate adds the front end, the weight counts and the cost of one window.
 * SlidesOver looks only at shapes, padding and strides over a longer input, so it does not replace
 * Validate.
 */
#include "EmbeddingModel.h"

#include <algorithm>
#include <cmath>

namespace Kwov {
namespace {

using namespace EmbeddingBounds;

// True for an empty vector, so callers check the size separately.
bool AllFinite(const std::vector<float>& values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

bool KernelInBounds(uint32_t frames, uint32_t bands) {
    return frames >= 1 && frames <= kMaxKernel && bands >= 1 && bands <= kMaxKernel;
}

// Refusing zero extents also catches a pool window larger than its input: 3 frames over a window
// of 4 divide to 0.
bool TensorInBounds(const EmbeddingTensorShape& s) {
    return s.channels >= 1 && s.frames >= 1 && s.bands >= 1 &&
           uint64_t(s.channels) * s.frames * s.bands <= kMaxTensorValues;
}

bool LayerWeightsAgree(const EmbeddingLayer& layer) {
    if (layer.kind != EmbeddingLayerKind::Conv) return layer.weights.empty() && layer.bias.empty();
    // Each factor is bounded by the shape check, so the product cannot overflow.
    const uint64_t count = uint64_t(layer.outChannels) * layer.inChannels * layer.kernelFrames * layer.kernelBands;
    return layer.weights.size() == count && layer.bias.size() == layer.outChannels && AllFinite(layer.weights) &&
           AllFinite(layer.bias);
}

// A real DFT of fftSize samples has fftSize / 2 + 1 bins, so 512 samples and 32 bands need 257 ·
// 32 = 8224 matrix values. Band floors are optional, but when given there must be one per band,
// each above zero.
bool FrontEndAgrees(const EmbeddingModel& m) {
    // kissfft's real transform takes even sizes only.
    return m.fftSize >= 2 && m.fftSize <= kMaxFftSize && m.fftSize % 2 == 0 && m.hop >= 1 && m.hop <= m.fftSize &&
           m.window.size() == m.fftSize && AllFinite(m.window) && m.melBands >= 1 && m.melBands <= kMaxMelBands &&
           m.melMatrix.size() == size_t(m.fftSize / 2 + 1) * m.melBands && AllFinite(m.melMatrix) &&
           (m.bandFloor.empty() ||
            (m.bandFloor.size() == m.melBands && AllFinite(m.bandFloor) &&
             std::all_of(m.bandFloor.begin(), m.bandFloor.end(), [](float v) { return v > 0; })));
}

}  // namespace

std::optional<EmbeddingTensorShape> EmbeddingLayerOutput(const EmbeddingLayer& layer, const EmbeddingTensorShape& in) {
    if (!TensorInBounds(in)) return std::nullopt;
    EmbeddingTensorShape out;
    switch (layer.kind) {
    case EmbeddingLayerKind::Conv: {
        if (layer.inChannels != in.channels || layer.outChannels < 1 || layer.outChannels > kMaxChannels ||
            !KernelInBounds(layer.kernelFrames, layer.kernelBands))
            return std::nullopt;
        // Bounding each pad first keeps the sums below from wrapping, as the input extents are
        // already bounded.
        const uint32_t pads[] = {layer.padTop, layer.padLeft, layer.padBottom, layer.padRight};
        if (std::any_of(std::begin(pads), std::end(pads), [](uint32_t p) { return p > kMaxKernel; }))
            return std::nullopt;
        const uint32_t frames = in.frames + layer.padTop + layer.padBottom;
        const uint32_t bands = in.bands + layer.padLeft + layer.padRight;
        // Ensures the subtractions below cannot go under zero. With 76 frames, no padding and a
        // kernel of 3, the output has 76 - 3 + 1 = 74 frames.
        if (frames < layer.kernelFrames || bands < layer.kernelBands) return std::nullopt;
        out = {layer.outChannels, frames - layer.kernelFrames + 1, bands - layer.kernelBands + 1};
        break;
    }
    case EmbeddingLayerKind::MaxPool:
        if (!KernelInBounds(layer.kernelFrames, layer.kernelBands)) return std::nullopt;
        out = {in.channels, in.frames / layer.kernelFrames, in.bands / layer.kernelBands};
        break;
    case EmbeddingLayerKind::LeakyRelu:
    case EmbeddingLayerKind::ClampBelow:
        // These kinds keep the shape, so their parameter is all there is to check; NaN or infinity
        // would spread through the tensor.
        if (!std::isfinite(layer.parameter)) return std::nullopt;
        out = in;
        break;
    // The enum can hold a number that names no kind, and such a layer is refused.
    default:
        return std::nullopt;
    }
    if (!TensorInBounds(out)) return std::nullopt;
    return out;
}

bool SlidesOver(const EmbeddingModel& model, uint32_t embeddings) {
    if (embeddings < 1 || embeddings > kMaxInputFrames) return false;
    // Each window starts step frames after the last; every pool must see them start on its stride.
    uint64_t offset = model.step;
    // Neighbouring windows overlap, so three embeddings with 76 input frames and a step of 8 need
    // 76 + 2 · 8 = 92 frames.
    std::optional<EmbeddingTensorShape> shape =
        EmbeddingTensorShape{1, model.inputFrames + (embeddings - 1) * model.step, model.melBands};
    for (const auto& layer : model.layers) {
        if (layer.kind == EmbeddingLayerKind::Conv && (layer.padTop != 0 || layer.padBottom != 0)) return false;
        if (layer.kind == EmbeddingLayerKind::MaxPool) {
            if (offset % layer.kernelFrames != 0) return false;
            offset /= layer.kernelFrames;
        }
        shape = EmbeddingLayerOutput(layer, *shape);
        if (!shape) return false;
    }
    // An offset of 1 means that neighbouring output frames belong to neighbouring windows; a
    // larger one would leave extra frames between them.
    return offset == 1 && shape->channels == kSpeechEmbeddingDims && shape->frames == embeddings && shape->bands == 1;
}

bool Validate(const EmbeddingModel& model) {
    if (!FrontEndAgrees(model) || model.inputFrames < 1 || model.inputFrames > kMaxInputFrames || model.step < 1 ||
        model.step > model.inputFrames || model.layers.empty() || model.layers.size() > kMaxLayers)
        return false;
    std::optional<EmbeddingTensorShape> shape = EmbeddingTensorShape{1, model.inputFrames, model.melBands};
    // A conv costs its output values times its inputs per value: 24 × 74 × 30 outputs of a 3 × 3
    // kernel over one channel take 53280 · 9 = 479520.
    uint64_t multiplyAdds = 0;
    for (const auto& layer : model.layers) {
        shape = EmbeddingLayerOutput(layer, *shape);
        // The shape must be tested first: LayerWeightsAgree multiplies sizes that only a
        // successful shape check has bounded.
        if (!shape || !LayerWeightsAgree(layer)) return false;
        // Each factor is bounded by the shape checks: no overflow, and the sum stops at the bound.
        if (layer.kind == EmbeddingLayerKind::Conv)
            multiplyAdds += uint64_t(shape->channels) * shape->frames * shape->bands * layer.inChannels *
                            layer.kernelFrames * layer.kernelBands;
        if (multiplyAdds > kMaxMultiplyAdds) return false;
    }
    return shape->channels == kSpeechEmbeddingDims && shape->frames == 1 && shape->bands == 1;
}

}  // namespace Kwov
