/*
 * Runs the layers of an embedding network one at a time over float tensors stored frame by frame,
 * then band by band, with the channels of a cell side by side. The constructor chains the shape
 * through the model once and keeps what each layer needs. Run then accepts any frame count,
 * because only channels and bands are fixed beforehand. Conv and MaxPool write to out, while the
 * other kinds rewrite in and leave out untouched, so a caller asks InPlace where the result is.
 * All convolutions share the scratch buffer columns_, so one object must not run two layers at
 * once.
 */
#include "EmbeddingLayers.h"

#include <algorithm>
#include <limits>

#include "Kernels.h"

namespace Kwov {
namespace {

// Output positions per product: the gathered columns stay in cache.
constexpr uint32_t kTilePositions = 64;

}  // namespace

// The model must already have passed Validate, because each layer's output shape is dereferenced
// unchecked. It must also outlive this object unchanged: conv layers keep pointers into its
// weights and biases.
EmbeddingLayers::EmbeddingLayers(const EmbeddingModel& model) {
    EmbeddingTensorShape shape{1, model.inputFrames, model.melBands};
    size_t largestColumns = 0;
    layers_.reserve(model.layers.size());
    for (const auto& source : model.layers) {
        const EmbeddingTensorShape out = *EmbeddingLayerOutput(source, shape);
        Layer layer;
        layer.kind = source.kind;
        layer.inChannels = shape.channels;
        layer.inBands = shape.bands;
        layer.outChannels = out.channels;
        layer.outBands = out.bands;
        layer.kernelFrames = source.kernelFrames;
        layer.kernelBands = source.kernelBands;
        layer.padTop = source.padTop;
        layer.padLeft = source.padLeft;
        layer.padFrames = source.padTop + source.padBottom;
        layer.parameter = source.parameter;
        if (layer.kind == EmbeddingLayerKind::Conv) {
            layer.weights = source.weights.data();
            layer.bias = source.bias.data();
            layer.depth = source.kernelFrames * source.kernelBands * source.inChannels;
            // One buffer serves every conv, so it takes the largest need. A 3 × 3 kernel over 24
            // channels has depth 216 and needs 216 · 64 = 13824 floats.
            largestColumns = std::max(largestColumns, size_t(layer.depth) * kTilePositions);
        }
        shape = out;
        layers_.push_back(std::move(layer));
    }
    columns_.resize(largestColumns);
}

bool EmbeddingLayers::InPlace(size_t i) const {
    return layers_[i].kind != EmbeddingLayerKind::Conv && layers_[i].kind != EmbeddingLayerKind::MaxPool;
}

size_t EmbeddingLayers::InputFrameValues(size_t i) const { return size_t(layers_[i].inChannels) * layers_[i].inBands; }

size_t EmbeddingLayers::OutputFrameValues(size_t i) const {
    return size_t(layers_[i].outChannels) * layers_[i].outBands;
}

uint32_t EmbeddingLayers::OutputFrames(size_t i, uint32_t frames) const { return FramesAfter(layers_[i], frames); }

uint32_t EmbeddingLayers::FramesAfter(const Layer& layer, uint32_t frames) {
    switch (layer.kind) {
    case EmbeddingLayerKind::Conv:
        // Compared before subtracting, since the counts are unsigned: 2 unpadded frames under a
        // kernel of 3 give 0 instead of wrapping, and 76 give 74.
        return frames + layer.padFrames < layer.kernelFrames ? 0 : frames + layer.padFrames - layer.kernelFrames + 1;
    case EmbeddingLayerKind::MaxPool:
        // A trailing partial window yields nothing: 7 frames with a window of 2 give 3.
        return frames / layer.kernelFrames;
    default:
        return frames;
    }
}

void EmbeddingLayers::Run(size_t i, float* in, uint32_t frames, float* out) {
    const Layer& layer = layers_[i];
    float* const end = in + frames * InputFrameValues(i);
    switch (layer.kind) {
    case EmbeddingLayerKind::Conv:
        Convolve(layer, in, frames, out);
        break;
    case EmbeddingLayerKind::MaxPool:
        Pool(layer, in, frames, out);
        break;
    case EmbeddingLayerKind::LeakyRelu: {
        // Written without a branch (the signs are random), on a copy of the slope (the tensor
        // might alias the layer), so that it vectorises; x + 0 and 0 + slope·x are exact.
        const float slope = layer.parameter;
        for (float* v = in; v != end; ++v) *v = std::max(*v, 0.0f) + slope * std::min(*v, 0.0f);
        break;
    }
    case EmbeddingLayerKind::ClampBelow: {
        const float floor = layer.parameter;
        for (float* v = in; v != end; ++v) *v = std::max(*v, floor);
        break;
    }
    }
}

void EmbeddingLayers::Convolve(const Layer& layer, const float* in, uint32_t frames, float* out) {
    // Positions number the output cells frame by frame, outBands to a frame. Too few input frames
    // for the kernel make this 0, and nothing is written.
    const uint32_t positions = FramesAfter(layer, frames) * layer.outBands;
    for (uint32_t first = 0; first < positions; first += kTilePositions) {
        // The last tile may be short: 150 positions run as 64, 64 and 22.
        const uint32_t n = std::min(kTilePositions, positions - first);
        GatherColumns(layer, in, frames, first, n);
        ConvColumns(layer.weights, columns_.data(), layer.bias, out + size_t(first) * layer.outChannels,
                    layer.outChannels, layer.depth, n);
    }
}

// Copies the input cells under the kernel into one contiguous run of depth floats per position.
// The order, kernel frame, kernel band, then channel, must match that of the weights, or values
// would meet the wrong coefficients.
void EmbeddingLayers::GatherColumns(const Layer& layer, const float* in, uint32_t frames, uint32_t firstPosition,
                                    uint32_t positions) {
    const uint32_t channels = layer.inChannels;
    float* to = columns_.data();
    for (uint32_t p = firstPosition; p < firstPosition + positions; ++p) {
        const auto frame = int64_t(p / layer.outBands), band = int64_t(p % layer.outBands);
        for (uint32_t kf = 0; kf < layer.kernelFrames; ++kf) {
            // Signed, so that a cell in the padding comes out negative instead of wrapping: output
            // frame 0 with padTop 1 and kf 0 gives -1, which the test below turns into zeros.
            const int64_t f = frame + kf - layer.padTop;
            for (uint32_t kb = 0; kb < layer.kernelBands; ++kb, to += channels) {
                const int64_t b = band + kb - layer.padLeft;
                if (f < 0 || f >= frames || b < 0 || b >= layer.inBands) {
                    std::fill(to, to + channels, 0.0f);
                    continue;
                }
                const float* from = in + (size_t(f) * layer.inBands + size_t(b)) * channels;
                std::copy(from, from + channels, to);
            }
        }
    }
}

void EmbeddingLayers::Pool(const Layer& layer, const float* in, uint32_t frames, float* out) {
    const uint32_t channels = layer.inChannels;
    for (uint32_t frame = 0; frame < FramesAfter(layer, frames); ++frame)
        for (uint32_t band = 0; band < layer.outBands; ++band, out += channels) {
            // Starting from minus infinity rather than 0 keeps the maximum right when every value
            // in the window is negative.
            std::fill(out, out + channels, -std::numeric_limits<float>::infinity());
            for (uint32_t kf = 0; kf < layer.kernelFrames; ++kf)
                for (uint32_t kb = 0; kb < layer.kernelBands; ++kb) {
                    // The window is also the stride, so windows never overlap: with a window of 2,
                    // output frame 3 reads input frames 6 and 7.
                    const size_t f = size_t(frame) * layer.kernelFrames + kf, b = size_t(band) * layer.kernelBands + kb;
                    const float* from = in + (f * layer.inBands + b) * channels;
                    for (uint32_t c = 0; c < channels; ++c) out[c] = std::max(out[c], from[c]);
                }
        }
}

}  // namespace Kwov
