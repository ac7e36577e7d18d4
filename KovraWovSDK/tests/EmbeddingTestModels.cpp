/*
 * Builds reproducible test models: a list of layer shapes describes the network,
 * RandomEmbeddingModel fills it with seeded random weights, and RandomSecondStage adds a random
 * head to such a model. Draws come from a std::mt19937 in a fixed order, so adding, removing or
 * moving one changes the values drawn after it for the same seed.
 */
#include "EmbeddingTestModels.h"

#include <Eigen/Core>
#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace Kwov::Fixtures {

std::vector<EmbeddingLayerShape> PackageEmbeddingLayers() {
    std::vector<EmbeddingLayerShape> layers;
    // Kernels 3 bands wide are padded by one band either side, so they keep the band count.
    auto conv = [&](uint32_t out, uint32_t kernelFrames, uint32_t kernelBands) {
        // Gives 1 for 3 bands and 0 for 1 band. Frames get no padding, so a kernel of 3 frames
        // shortens the input by 2.
        const uint32_t pad = kernelBands / 2;
        layers.push_back({EmbeddingLayerKind::Conv, out, kernelFrames, kernelBands, 0, pad, 0, pad});
    };
    auto activate = [&] {
        layers.push_back({EmbeddingLayerKind::LeakyRelu});
        layers.push_back({EmbeddingLayerKind::ClampBelow});
    };
    auto pool = [&](uint32_t kernelFrames, uint32_t kernelBands) {
        layers.push_back({EmbeddingLayerKind::MaxPool, 0, kernelFrames, kernelBands});
    };
    for (auto [out, kf, kb] : {std::array<uint32_t, 3>{24, 3, 3}, {24, 1, 3}, {24, 3, 1}}) {
        conv(out, kf, kb);
        activate();
    }
    pool(2, 2);
    // Four blocks of four, pooling 1 × 2 and 2 × 2 in turn.
    const uint32_t widths[] = {48, 72, 96, 96};
    // The layers above take 76 × 32 to 36 × 16. Each block's two 3-frame kernels drop 4 frames
    // before its pool, which leaves 32 × 8, 14 × 4, 10 × 2 and 3 × 1.
    for (uint32_t block = 0; block < 4; ++block) {
        for (uint32_t i = 0; i < 4; ++i) {
            conv(widths[block], i % 2 == 0 ? 1 : 3, i % 2 == 0 ? 3 : 1);
            activate();
        }
        pool(block % 2 == 0 ? 1 : 2, 2);
    }
    // Spans the 3 frames left, giving one position; no activation follows, so the embedding is not
    // clamped.
    conv(kSpeechEmbeddingDims, 3, 1);
    return layers;
}

EmbeddingModel RandomEmbeddingModel(uint32_t seed, const EmbeddingShape& shape) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    EmbeddingModel m;
    m.hop = shape.hop;
    m.fftSize = shape.fftSize;
    m.melBands = shape.melBands;
    m.inputFrames = shape.inputFrames;
    m.step = std::min<uint32_t>(8, shape.inputFrames);
    m.window.resize(shape.fftSize);
    for (auto& v : m.window) v = unit(rng);
    m.melMatrix.resize(size_t(shape.fftSize / 2 + 1) * shape.melBands);
    for (auto& v : m.melMatrix) v = 0.01f * unit(rng);
    uint32_t channels = 1;
    for (const auto& s : shape.layers) {
        EmbeddingLayer layer;
        layer.kind = s.kind;
        layer.kernelFrames = s.kernelFrames;
        layer.kernelBands = s.kernelBands;
        layer.padTop = s.padTop;
        layer.padLeft = s.padLeft;
        layer.padBottom = s.padBottom;
        layer.padRight = s.padRight;
        if (s.kind == EmbeddingLayerKind::LeakyRelu) layer.parameter = 0.2f;
        if (s.kind == EmbeddingLayerKind::ClampBelow) layer.parameter = -0.4f;
        if (s.kind == EmbeddingLayerKind::Conv) {
            layer.inChannels = channels;
            layer.outChannels = s.outChannels;
            // Inputs to one output value; the deviation shrinks with their root. The package's
            // first convolution has 1 × 3 × 3 = 9 and deviation 0.5, its second 24 × 1 × 3 = 72
            // and about 0.18.
            const uint32_t depth = channels * s.kernelFrames * s.kernelBands;
            std::normal_distribution<float> w(0.0f, 1.5f / std::sqrt(float(depth)));
            layer.weights.resize(size_t(s.outChannels) * depth);
            for (auto& v : layer.weights) v = w(rng);
            std::normal_distribution<float> b(0.0f, 0.1f);
            layer.bias.resize(s.outChannels);
            for (auto& v : layer.bias) v = b(rng);
            // Other layer kinds leave the channel count alone, so the next convolution reads this
            // many.
            channels = s.outChannels;
        }
        m.layers.push_back(std::move(layer));
    }
    return m;
}

std::shared_ptr<SecondStageModel> RandomSecondStage(uint32_t seed, float gate, const EmbeddingShape& shape,
                                                    uint32_t window, uint32_t hidden) {
    // Rounds to 16 bits and back, so that storing the value in 16 bits loses nothing more.
    auto throughHalf = [](float v) { return float(Eigen::half(v)); };
    auto m = std::make_shared<SecondStageModel>();
    m->embedding = RandomEmbeddingModel(seed, shape);
    m->embedding.bandFloor.assign(shape.melBands, 1e-3f);
    for (auto& layer : m->embedding.layers)
        for (float& w : layer.weights) w = throughHalf(w);
    std::mt19937 rng(seed);
    std::normal_distribution<float> normal(0.0f, 0.3f);
    auto fill = [&](std::vector<float>& v, size_t n) {
        v.resize(n);
        for (float& x : v) x = normal(rng);
    };
    SecondStageHead& h = m->head;
    h.window = window;
    h.hidden = hidden;
    fill(h.conv, size_t(h.hidden) * kSpeechEmbeddingDims * h.window);
    // Scaled before rounding: scaling a rounded value could leave it between two 16-bit values.
    for (float& w : h.conv) w = throughHalf(w * 0.1f);
    for (auto* v : {&h.convBias, &h.norm1Gain, &h.norm1Offset, &h.linearBias, &h.norm2Gain, &h.norm2Offset, &h.output})
        fill(*v, h.hidden);
    fill(h.linear, size_t(h.hidden) * h.hidden);
    h.outputBias = 0.2f;
    h.mu = 0.5f;
    h.sigma = 2.0f;
    h.gate = gate;
    h.closed = -4.0f;
    return m;
}

EmbeddingShape SmallEmbeddingShape() {
    using Kind = EmbeddingLayerKind;
    // Frames go from 6 to 4 in the first convolution, 2 in the pool and 1 in the last convolution.
    return {.hop = 4,
            .fftSize = 8,
            .melBands = 5,
            .inputFrames = 6,
            .layers = {{Kind::Conv, 2, 3, 3, 0, 1, 0, 1},
                       {Kind::LeakyRelu},
                       {Kind::MaxPool, 0, 2, 2},
                       {Kind::Conv, kSpeechEmbeddingDims, 2, 2},
                       {Kind::ClampBelow}}};
}

}  // namespace Kwov::Fixtures
