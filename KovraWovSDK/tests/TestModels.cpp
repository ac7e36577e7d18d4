/*
 * Builds random layers, heads and populations from seeded generators, and synthesises 16-bit
 * sample vectors, so equal arguments give equal data with the same standard library. RandomConv is
 * the shared step: RandomAcoustic calls it for each trunk layer and RandomHead for its
 * convolution, while RandomKeyphrase and RandomZNorm wrap a head. RandomConv draws from its
 * caller's generator, so adding or moving a draw changes the values that follow it.
 */
#include "TestModels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Kwov::Fixtures {

ConvLayerWeights RandomConv(std::mt19937& rng, uint32_t in, uint32_t out, uint32_t dilation, uint32_t flags) {
    ConvLayerWeights c;
    c.inChannels = in;
    c.outChannels = out;
    c.kernel = Shape::kKernel;
    c.dilation = dilation;
    c.flags = flags;
    // Dividing by the square root of the fan-in keeps the output's spread independent of the layer
    // width: independent unit-variance inputs give a weighted sum with standard deviation 0.6.
    std::normal_distribution<float> w(0.0f, 0.6f / std::sqrt(float(in * Shape::kKernel)));
    c.weights.resize(size_t(out) * in * Shape::kKernel);
    for (auto& v : c.weights) v = w(rng);
    std::normal_distribution<float> b(0.0f, 0.05f);
    c.bias.resize(out);
    for (auto& v : c.bias) v = b(rng);
    return c;
}

AcousticModel RandomAcoustic(uint32_t seed, const ModelShape& shape) {
    std::mt19937 rng(seed);
    AcousticModel m;
    // This layer goes from kFeatures to width channels, so it carries no residual flag; the later
    // ones keep the width. An empty dilation list makes at(0) throw.
    m.trunk.layers.push_back(RandomConv(rng, Shape::kFeatures, shape.width, shape.trunkDilations.at(0), ConvRelu));
    for (size_t i = 1; i < shape.trunkDilations.size(); ++i)
        m.trunk.layers.push_back(
            RandomConv(rng, shape.width, shape.width, shape.trunkDilations[i], ConvRelu | ConvResidual));
    for (auto& v : m.frontEnd.normStart) v = -8.0f;
    return m;
}

HeadWeights RandomHead(uint32_t seed, const ModelShape& shape) {
    std::mt19937 rng(seed);
    HeadWeights h;
    h.conv = RandomConv(rng, shape.width, shape.width, shape.headDilation, ConvRelu | ConvResidual);
    h.linear.inputs = shape.width;
    h.linear.outputs = 1;
    std::normal_distribution<float> w(0.0f, 0.2f);
    h.linear.weights.resize(shape.width);
    for (auto& v : h.linear.weights) v = w(rng);
    h.linear.bias = {0.1f};
    return h;
}

KeyphraseModel RandomKeyphrase(uint32_t seed, const ModelShape& shape) {
    KeyphraseModel k;
    k.head = RandomHead(seed, shape);
    k.detection.smoothingFrames = 3;
    k.detection.flushTailFrames = 5;
    k.phrase = "hey computer";
    return k;
}

ZNormPopulation RandomZNorm(uint32_t seed, bool withHead, uint32_t segments, uint32_t frames, const ModelShape& shape) {
    std::mt19937 rng(seed);
    ZNormPopulation z;
    z.stats = {0.5f, 2.0f, 1, 100};
    std::normal_distribution<float> f(0.0f, 3.0f);
    for (uint32_t s = 0; s < segments; ++s) {
        FeatureSegment seg;
        seg.frames = frames;
        seg.values.resize(size_t(frames) * Shape::kFeatures);
        for (auto& v : seg.values) v = f(rng);
        z.impostors.push_back(std::move(seg));
    }
    z.hasHead = withHead;
    if (withHead) {
        // The head has its own generator, so asking for one leaves the segments drawn above
        // unchanged.
        z.head = RandomHead(seed + 1000, shape);
        z.detection.smoothingFrames = 3;
    }
    return z;
}

std::vector<int16_t> Silence(size_t n) { return std::vector<int16_t>(n, 0); }

std::vector<int16_t> Tone(size_t n, double hz, double amplitude) {
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i)
        s[i] = int16_t(std::lround(amplitude * 32767.0 * std::sin(2.0 * std::numbers::pi * hz * double(i) / 16000.0)));
    return s;
}

std::vector<int16_t> Noise(size_t n, double amplitude, uint32_t seed) {
    std::mt19937 rng(seed);
    // Here amplitude sets the standard deviation, not the peak, so rare large draws need the clamp
    // below: 0.2 gives about 6553, and the clamp acts at five deviations.
    std::normal_distribution<double> d(0.0, amplitude * 32767.0);
    std::vector<int16_t> s(n);
    for (auto& v : s) v = int16_t(std::clamp(std::lround(d(rng)), -32767L, 32767L));
    return s;
}

std::vector<int16_t> Utterance(uint32_t seed, double baseHz) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(0.95, 1.05);
    std::vector<int16_t> out = Noise(4000, 0.001, seed);
    const double glides[3][2] = {{1.0, 1.6}, {2.2, 1.4}, {0.8, 1.2}};
    // The phase is accumulated across glides, so a frequency jump between two of them does not
    // break the waveform.
    double phase = 0.0;
    for (const auto& g : glides) {
        const size_t n = size_t(2400 * jitter(rng));
        for (size_t i = 0; i < n; ++i) {
            const double x = double(i) / double(n);
            // Linear glide: with baseHz 200 the second one falls from 440 to 280 Hz.
            const double hz = baseHz * (g[0] + (g[1] - g[0]) * x);
            phase += 2.0 * std::numbers::pi * hz / 16000.0;
            const double envelope = std::sin(std::numbers::pi * x);
            const double v =
                0.3 * envelope * (std::sin(phase) + 0.5 * std::sin(2.0 * phase) + 0.25 * std::sin(3.0 * phase));
            // The harmonics sum to at most 1 + 0.5 + 0.25 = 1.75, so the division keeps the peak
            // within 0.3 of full scale and the cast in range.
            out.push_back(int16_t(std::lround(v * 32767.0 / 1.75)));
        }
    }
    auto tail = Noise(4000, 0.001, seed + 7);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

std::vector<int16_t> Concat(std::initializer_list<std::vector<int16_t>> parts) {
    std::vector<int16_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace Kwov::Fixtures
