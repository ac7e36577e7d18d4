/*
 * Computes speech embeddings from mel frames with a small convolutional network, for one or
 * several overlapping windows in a single pass. The constructor lays out weights and sizes the
 * buffers for the largest batch; Embed then adjusts the layer shapes to the requested count and
 * runs the layers in order. Data moves between two work tensors stored as [frame][band][channel],
 * with convolution and pooling writing to the other tensor and activations working in place. These
 * buffers and shapes are shared by calls, so one object serves one call at a time.
 */
#include "SpeechEmbedding.h"

#include <algorithm>
#include <limits>

namespace Kwov {
namespace {

// Output positions per product: the gathered columns stay in cache, and Eigen's packed blocks
// of the product fit the size it keeps on the stack, so it allocates nothing either.
constexpr uint32_t kTilePositions = 64;

size_t Values(const EmbeddingTensorShape& s) { return size_t(s.channels) * s.frames * s.bands; }

}  // namespace

// most must be at least 1. Neighbouring windows share frames: with inputFrames 40, step 8 and most
// 4, the input is 40 + 3 * 8 = 64 frames rather than 160.
SpeechEmbedding::SpeechEmbedding(const EmbeddingModel& model, uint32_t most)
    : inputFrames_(model.inputFrames), bands_(model.melBands), step_(model.step), most_(most) {
    // Sized for the most frames; fewer take the same layers over shorter tensors.
    EmbeddingTensorShape shape{1, model.inputFrames + (most - 1) * model.step, model.melBands};
    size_t largestTensor = Values(shape), largestColumns = 0;
    layers_.reserve(model.layers.size());
    for (const auto& source : model.layers) {
        Layer layer;
        layer.kind = source.kind;
        layer.in = shape;
        // The layers must chain: each takes the previous output as its input, and the result is
        // dereferenced without a test.
        layer.out = *EmbeddingLayerOutput(source, shape);
        layer.kernelFrames = source.kernelFrames;
        layer.kernelBands = source.kernelBands;
        layer.padTop = source.padTop;
        layer.padLeft = source.padLeft;
        layer.parameter = source.parameter;
        // Shape needs the layer descriptions again for other counts, so copies are kept without
        // the weights, which layer.weights already holds.
        EmbeddingLayer weightless = source;
        weightless.weights.clear();
        weightless.bias.clear();
        shapes_.push_back(std::move(weightless));
        if (layer.kind == EmbeddingLayerKind::Conv) {
            const uint32_t in = source.inChannels, kf = source.kernelFrames, kb = source.kernelBands;
            // Weights are reordered from [out][in][frame][band] to one row per output channel,
            // with columns in the order GatherColumns writes. With 2 input channels and a 3x3
            // kernel, input 1 at frame 1, band 2 moves from source index 14 to column (1 * 3 + 2)
            // * 2 + 1 = 11.
            layer.weights.resize(source.outChannels, Eigen::Index(kf * kb * in));
            for (uint32_t o = 0; o < source.outChannels; ++o)
                for (uint32_t i = 0; i < in; ++i)
                    for (uint32_t f = 0; f < kf; ++f)
                        for (uint32_t b = 0; b < kb; ++b)
                            layer.weights(o, Eigen::Index((f * kb + b) * in + i)) =
                                source.weights[((size_t(o) * in + i) * kf + f) * kb + b];
            layer.bias = Eigen::Map<const Eigen::VectorXf>(source.bias.data(), source.outChannels);
            largestColumns = std::max(largestColumns, size_t(layer.weights.cols()) * kTilePositions);
        }
        shape = layer.out;
        largestTensor = std::max(largestTensor, Values(shape));
        layers_.push_back(std::move(layer));
    }
    tensorA_.resize(largestTensor);
    tensorB_.resize(largestTensor);
    columns_.resize(largestColumns);
    Shape(1);
}

// Recomputes the tensor shapes for count windows and does nothing if they already match. Buffers
// stay as they are, since the constructor sized them for the largest count.
void SpeechEmbedding::Shape(uint32_t count) {
    if (shapedFor_ == count) return;
    EmbeddingTensorShape shape{1, inputFrames_ + (count - 1) * step_, bands_};
    for (size_t i = 0; i < layers_.size(); ++i) {
        layers_[i].in = shape;
        shape = *EmbeddingLayerOutput(shapes_[i], shape);
        layers_[i].out = shape;
    }
    shapedFor_ = count;
}

// count is clamped to 1..most_, so 0 still reads one window and writes one embedding. mel must
// hold inputFrames_ + (count - 1) * step_ frames, and out needs room for count *
// kSpeechEmbeddingDims values.
void SpeechEmbedding::Embed(const float* mel, float* out, uint32_t count) {
    count = std::clamp<uint32_t>(count, 1, most_);
    Shape(count);
    // One channel stored position-major is the frame-major mel itself.
    std::copy(mel, mel + size_t(inputFrames_ + (count - 1) * step_) * bands_, tensorA_.begin());
    float* x = tensorA_.data();
    float* y = tensorB_.data();
    for (const auto& layer : layers_) {
        // Taken before any swap, while x still points at this layer's input.
        float* const end = x + Values(layer.in);
        switch (layer.kind) {
        case EmbeddingLayerKind::Conv:
            Convolve(layer, x, y);
            // After the swap x is the newest tensor again, which the next layer and the final copy
            // rely on.
            std::swap(x, y);
            break;
        case EmbeddingLayerKind::MaxPool:
            Pool(layer, x, y);
            std::swap(x, y);
            break;
        case EmbeddingLayerKind::LeakyRelu:
            for (float* v = x; v != end; ++v) *v = *v < 0.0f ? *v * layer.parameter : *v;
            break;
        case EmbeddingLayerKind::ClampBelow:
            for (float* v = x; v != end; ++v) *v = std::max(*v, layer.parameter);
            break;
        }
    }
    // count frames of one band: the embeddings one after the other.
    std::copy(x, x + size_t(count) * kSpeechEmbeddingDims, out);
}

// Convolution with stride 1 as a matrix product: a column holds the inputs under the kernel at one
// output position. Work goes in tiles, so 150 positions become 64, 64 and 22.
void SpeechEmbedding::Convolve(const Layer& layer, const float* in, float* out) {
    const uint32_t positions = layer.out.frames * layer.out.bands;
    const Eigen::Index depth = layer.weights.cols(), channels = layer.weights.rows();
    for (uint32_t first = 0; first < positions; first += kTilePositions) {
        const uint32_t n = std::min(kTilePositions, positions - first);
        GatherColumns(layer, in, first, n);
        Eigen::Map<const Eigen::MatrixXf> columns(columns_.data(), depth, n);
        // Eigen matrices are column-major by default, so a result column is one position's
        // channels and lands directly in the output layout.
        Eigen::Map<Eigen::MatrixXf> result(out + size_t(first) * layer.out.channels, channels, n);
        result.noalias() = layer.weights * columns;
        result.colwise() += layer.bias;
    }
}

// Copies the kernel's input patch for each position into columns_, by kernel frame, then kernel
// band, then channel. This order must match the weight columns built in the constructor.
void SpeechEmbedding::GatherColumns(const Layer& layer, const float* in, uint32_t firstPosition, uint32_t positions) {
    const uint32_t channels = layer.in.channels;
    float* to = columns_.data();
    for (uint32_t p = firstPosition; p < firstPosition + positions; ++p) {
        const auto frame = int64_t(p / layer.out.bands), band = int64_t(p % layer.out.bands);
        for (uint32_t kf = 0; kf < layer.kernelFrames; ++kf) {
            // Signed arithmetic is needed because padding reaches before the tensor: with padTop
            // 1, frame 0 and kf 0 give -1, which is filled with zeros below.
            const int64_t f = frame + kf - layer.padTop;
            for (uint32_t kb = 0; kb < layer.kernelBands; ++kb, to += channels) {
                const int64_t b = band + kb - layer.padLeft;
                if (f < 0 || f >= layer.in.frames || b < 0 || b >= layer.in.bands) {
                    std::fill(to, to + channels, 0.0f);
                    continue;
                }
                const float* from = in + (size_t(f) * layer.in.bands + size_t(b)) * channels;
                std::copy(from, from + channels, to);
            }
        }
    }
}

// Takes the maximum per channel over blocks that do not overlap, as the stride equals the kernel.
// With a 2x2 kernel, output frame 3, band 1 reads input frames 6 and 7, bands 2 and 3.
void SpeechEmbedding::Pool(const Layer& layer, const float* in, float* out) {
    const uint32_t channels = layer.in.channels;
    for (uint32_t frame = 0; frame < layer.out.frames; ++frame)
        for (uint32_t band = 0; band < layer.out.bands; ++band, out += channels) {
            // Starting at minus infinity rather than 0 keeps the right maximum when the whole
            // block is negative.
            std::fill(out, out + channels, -std::numeric_limits<float>::infinity());
            for (uint32_t kf = 0; kf < layer.kernelFrames; ++kf)
                for (uint32_t kb = 0; kb < layer.kernelBands; ++kb) {
                    const size_t f = size_t(frame) * layer.kernelFrames + kf, b = size_t(band) * layer.kernelBands + kb;
                    const float* from = in + (f * layer.in.bands + b) * channels;
                    for (uint32_t c = 0; c < channels; ++c) out[c] = std::max(out[c], from[c]);
                }
        }
}

}  // namespace Kwov
