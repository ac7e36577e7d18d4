/*
 * Holds the engine's mel front end and the one-window speech embedding against plain reference
 * versions written in double precision. DirectMel computes a transform for each frame from its
 * definition, and DirectEmbed walks the model's layers through Pad, Convolve and MaxPool on a
 * simple Tensor. The parameterised tests feed the same random model and input to both sides and
 * compare within a tolerance, for the default shape and two small irregular ones. A last test
 * checks that a reset EmbeddingMel behaves exactly like a new one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <random>

#include "embedding/EmbeddingMel.h"
#include "EmbeddingTestModels.h"
#include "SpeechEmbedding.h"
#include "TestModels.h"

namespace Kwov {
namespace {

using Fixtures::EmbeddingLayerShape;
using Kind = EmbeddingLayerKind;

// Every whole frame of the signal, as the package's strided convolution takes them: an O(N²)
// DFT of window × samples hop·t .. hop·t + fftSize - 1, in double.
std::vector<std::vector<double>> DirectMel(const EmbeddingModel& m, const std::vector<int16_t>& samples) {
    std::vector<std::vector<double>> frames;
    // Only frames that fit entirely in the signal are taken, so a signal shorter than fftSize
    // gives none. With a hop of 20, an fftSize of 48 and 300 samples, the starts run from 0 to
    // 240, which makes 13 frames.
    for (size_t start = 0; start + m.fftSize <= samples.size(); start += m.hop) {
        std::vector<double> bands(m.melBands, 0.0);
        // The input is real, so the bins from 0 to fftSize / 2 inclusive carry the whole spectrum.
        // The mel matrix has one row of melBands weights for each of them.
        for (uint32_t k = 0; k <= m.fftSize / 2; ++k) {
            double re = 0, im = 0;
            for (uint32_t n = 0; n < m.fftSize; ++n) {
                const double x = double(m.window[n]) * samples[start + n];
                const double angle = 2 * std::numbers::pi * double(k) * double(n) / double(m.fftSize);
                re += x * std::cos(angle);
                im -= x * std::sin(angle);
            }
            for (uint32_t b = 0; b < m.melBands; ++b) bands[b] += (re * re + im * im) * m.melMatrix[k * m.melBands + b];
        }
        // The floor of 1e-10 keeps the logarithm finite for an empty band, so silence gives -10 +
        // 2 = -8.
        for (auto& e : bands) e = std::log10(std::max(e, 1e-10)) + 2;
        frames.push_back(std::move(bands));
    }
    return frames;
}

// A tensor laid out as the reference writes it, [channel][frame][band], in double.
struct Tensor {
    uint32_t channels, frames, bands;
    // The initialiser reads the three sizes, so they must stay declared before values. The zero
    // fill also matters, since Pad writes only the interior and relies on the border being zero.
    std::vector<double> values = std::vector<double>(size_t(channels) * frames * bands, 0.0);
    // With 21 frames and 6 bands, channel 1, frame 2, band 3 is at (1 * 21 + 2) * 6 + 3 = 141.
    double& At(uint32_t c, uint32_t f, uint32_t b) { return values[(size_t(c) * frames + f) * bands + b]; }
    double At(uint32_t c, uint32_t f, uint32_t b) const { return values[(size_t(c) * frames + f) * bands + b]; }
};

Tensor Pad(const Tensor& x, const EmbeddingLayer& l) {
    Tensor y{x.channels, x.frames + l.padTop + l.padBottom, x.bands + l.padLeft + l.padRight};
    for (uint32_t c = 0; c < x.channels; ++c)
        for (uint32_t f = 0; f < x.frames; ++f)
            for (uint32_t b = 0; b < x.bands; ++b) y.At(c, f + l.padTop, b + l.padLeft) = x.At(c, f, b);
    return y;
}

Tensor Convolve(const Tensor& unpadded, const EmbeddingLayer& l) {
    const Tensor x = Pad(unpadded, l);
    // No stride: each output size is the padded size less the kernel plus one. The first layer of
    // kSmallA pads 21 x 6 to 24 x 7, and its 3 x 3 kernel leaves 22 x 5. The sizes are unsigned,
    // so a kernel larger than the padded input would wrap around; the tests assert Validate first.
    Tensor y{l.outChannels, x.frames - l.kernelFrames + 1, x.bands - l.kernelBands + 1};
    for (uint32_t o = 0; o < y.channels; ++o)
        for (uint32_t f = 0; f < y.frames; ++f)
            for (uint32_t b = 0; b < y.bands; ++b) {
                // The weights are ordered by kernel frame, kernel band, input channel and output
                // channel, the last varying fastest. For a 3 x 3 kernel with 1 input and 3
                // outputs, frame 1, band 2, input 0, output 1 is at ((1 * 3 + 2) * 1 + 0) * 3 + 1
                // = 16. The kernel is not flipped.
                double sum = l.bias[o];
                for (uint32_t i = 0; i < x.channels; ++i)
                    for (uint32_t kf = 0; kf < l.kernelFrames; ++kf)
                        for (uint32_t kb = 0; kb < l.kernelBands; ++kb)
                            sum +=
                                double(
                                    l.weights[((size_t(kf) * l.kernelBands + kb) * x.channels + i) * y.channels + o]) *
                                x.At(i, f + kf, b + kb);
                y.At(o, f, b) = sum;
            }
    return y;
}

Tensor MaxPool(const Tensor& x, const EmbeddingLayer& l) {
    // The step equals the kernel, so windows do not overlap, and a remainder is dropped: 22 x 5
    // pooled by 2 x 2 gives 11 x 2, and the fifth band is not read.
    Tensor y{x.channels, x.frames / l.kernelFrames, x.bands / l.kernelBands};
    for (uint32_t c = 0; c < y.channels; ++c)
        for (uint32_t f = 0; f < y.frames; ++f)
            for (uint32_t b = 0; b < y.bands; ++b) {
                // Starting from minus infinity and not from zero keeps the maximum right when the
                // whole window is negative.
                double most = -INFINITY;
                for (uint32_t kf = 0; kf < l.kernelFrames; ++kf)
                    for (uint32_t kb = 0; kb < l.kernelBands; ++kb)
                        most = std::max(most, x.At(c, f * l.kernelFrames + kf, b * l.kernelBands + kb));
                y.At(c, f, b) = most;
            }
    return y;
}

std::vector<double> DirectEmbed(const EmbeddingModel& m, const std::vector<float>& mel) {
    Tensor x{1, m.inputFrames, m.melBands};
    // Frame-major mel values already have the layout of a one-channel tensor, so a plain copy
    // suffices. mel must hold exactly inputFrames * melBands values, since the copy is not bounded
    // by the tensor.
    std::copy(mel.begin(), mel.end(), x.values.begin());
    for (const auto& l : m.layers) {
        if (l.kind == Kind::Conv) x = Convolve(x, l);
        if (l.kind == Kind::MaxPool) x = MaxPool(x, l);
        if (l.kind == Kind::LeakyRelu)
            for (auto& v : x.values) v = v < 0 ? v * l.parameter : v;
        if (l.kind == Kind::ClampBelow)
            for (auto& v : x.values) v = std::max(v, double(l.parameter));
    }
    return x.values;
}

struct ShapeCase {
    const char* name;
    Fixtures::EmbeddingShape shape;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// ShapeCase.
void PrintTo(const ShapeCase& shapeCase, std::ostream* out) { *out << shapeCase.name; }

class EmbeddingShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(EmbeddingShapes, MelFramesEqualTheDirectDft) {
    const EmbeddingModel model = Fixtures::RandomEmbeddingModel(41, GetParam().shape);
    ASSERT_TRUE(Validate(model));
    // Rounded up: an fftSize of 48 with a hop of 20 needs 3 hops, 64 with 16 needs exactly 4. The
    // 12 further hops make 13 frames for either.
    const uint32_t hopsPerFrame = (model.fftSize + model.hop - 1) / model.hop;
    const size_t hops = hopsPerFrame + 12;
    // Half noise, half tone, so both broad and narrow spectra are compared. The second length is
    // what the first leaves, which keeps the total at a whole number of hops even when the halving
    // rounds down.
    const auto samples = Fixtures::Concat({Fixtures::Noise(hops * model.hop / 2, 0.1, 42),
                                           Fixtures::Tone(hops * model.hop - hops * model.hop / 2, 1234.0, 0.5)});
    const auto want = DirectMel(model, samples);
    ASSERT_EQ(want.size(), hops - hopsPerFrame + 1);

    EmbeddingMel mel(model);
    std::vector<float> frame(model.melBands);
    size_t frames = 0;
    for (size_t h = 0; h < hops; ++h) {
        const bool whole = mel.Process(samples.data() + h * model.hop, frame.data());
        // The stream must stay silent until a full frame has arrived and then give one frame per
        // hop. With 3 hops per frame the first comes at h = 2, which is why frames is counted
        // apart from h.
        ASSERT_EQ(whole, h + 1 >= hopsPerFrame) << "hop " << h;
        if (!whole) continue;
        for (uint32_t b = 0; b < model.melBands; ++b)
            ASSERT_NEAR(frame[b], want[frames][b], 2e-5) << "frame " << frames << " band " << b;
        ++frames;
    }
    EXPECT_EQ(frames, want.size());
}

// Two inputs in a row, so nothing the first leaves in the scratch buffers reaches the second.
TEST_P(EmbeddingShapes, EmbedEqualsTheLayersWrittenOut) {
    const EmbeddingModel model = Fixtures::RandomEmbeddingModel(51, GetParam().shape);
    ASSERT_TRUE(Validate(model));
    SpeechEmbedding embedding(model);
    std::mt19937 rng(52);
    std::normal_distribution<float> d(3.0f, 2.0f);
    for (int input = 0; input < 2; ++input) {
        std::vector<float> mel(size_t(model.inputFrames) * model.melBands);
        for (auto& v : mel) v = d(rng);
        const auto want = DirectEmbed(model, mel);
        // The layers must shrink the window to a single frame and band, so that the channels of
        // the last tensor are the embedding.
        ASSERT_EQ(want.size(), kSpeechEmbeddingDims);
        std::vector<float> got(kSpeechEmbeddingDims);
        embedding.Embed(mel.data(), got.data());
        // The tolerance grows with the value, from 1e-4 near zero to 1e-3 at a magnitude of 9,
        // because single-precision error scales with the result.
        for (uint32_t i = 0; i < kSpeechEmbeddingDims; ++i)
            ASSERT_NEAR(got[i], want[i], 1e-4 * (1 + std::fabs(want[i]))) << "input " << input << " value " << i;
    }
}

// Small networks whose first convolution has more output positions than one product takes,
// with uneven paddings, kernels and pools, and frames that do not end on a hop boundary (A) or do (B).
// Layers: kind, output channels, kernel frames and bands, padding top, left, bottom and right.
const Fixtures::EmbeddingShape kSmallA{.hop = 20,
                                       .fftSize = 48,
                                       .melBands = 6,
                                       .inputFrames = 21,
                                       .layers = {{Kind::Conv, 3, 3, 3, 1, 0, 2, 1},
                                                  {Kind::LeakyRelu},
                                                  {Kind::MaxPool, 0, 2, 2},
                                                  {Kind::Conv, 4, 1, 2, 0, 1, 0, 0},
                                                  {Kind::ClampBelow},
                                                  {Kind::MaxPool, 0, 1, 2},
                                                  {Kind::Conv, 5, 3, 1},
                                                  {Kind::LeakyRelu},
                                                  {Kind::ClampBelow},
                                                  {Kind::MaxPool, 0, 3, 1},
                                                  {Kind::Conv, kSpeechEmbeddingDims, 3, 1}}};

// Traced through the layers, 18 x 8 becomes 18 x 4 after the first pool, 9 x 1 after the second, 3
// x 1 after the third and 1 x 1 at the end. A change to a kernel or padding must still arrive at 1
// x 1.
const Fixtures::EmbeddingShape kSmallB{.hop = 16,
                                       .fftSize = 64,
                                       .melBands = 8,
                                       .inputFrames = 18,
                                       .layers = {{Kind::Conv, 2, 1, 3, 0, 1, 0, 1},
                                                  {Kind::LeakyRelu},
                                                  {Kind::ClampBelow},
                                                  {Kind::MaxPool, 0, 1, 2},
                                                  {Kind::Conv, 3, 3, 3, 2, 0, 0, 1},
                                                  {Kind::LeakyRelu},
                                                  {Kind::MaxPool, 0, 2, 2},
                                                  {Kind::Conv, 4, 2, 1, 0, 0, 1, 0},
                                                  {Kind::ClampBelow},
                                                  {Kind::MaxPool, 0, 3, 1},
                                                  {Kind::Conv, kSpeechEmbeddingDims, 3, 1, 1, 0, 1, 0},
                                                  {Kind::LeakyRelu},
                                                  {Kind::MaxPool, 0, 3, 1}}};

// The empty braces of Package select the default shape. Both parameterised tests run once for each
// of the three cases.
INSTANTIATE_TEST_SUITE_P(SpeechEmbedding, EmbeddingShapes,
                         ::testing::Values(ShapeCase{"Package", {}}, ShapeCase{"SmallA", kSmallA},
                                           ShapeCase{"SmallB", kSmallB}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EmbeddingMel, ResetStartsANewStream) {
    const EmbeddingModel model = Fixtures::RandomEmbeddingModel(61);
    const auto noise = Fixtures::Noise(16 * model.hop, 0.2, 62);
    const auto speech = Fixtures::Utterance(63, 180.0);
    EmbeddingMel used(model), fresh(model);
    std::vector<float> a(model.melBands), b(model.melBands);
    // The noise fills the stream's history, so anything Reset left behind would show in the
    // comparison below.
    for (size_t at = 0; at + model.hop <= noise.size(); at += model.hop) used.Process(noise.data() + at, a.data());
    used.Reset();
    for (size_t at = 0; at + model.hop <= speech.size(); at += model.hop) {
        const bool whole = used.Process(speech.data() + at, a.data());
        ASSERT_EQ(whole, fresh.Process(speech.data() + at, b.data())) << at;
        // Until the first whole frame, a still holds output from the noise, so only whole frames
        // are compared. Both objects run the same code on the same samples, hence exact equality
        // and no tolerance.
        if (whole) {
            ASSERT_EQ(a, b) << at;
        }
    }
}

}  // namespace
}  // namespace Kwov
