#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <ostream>
#include <random>
#include <vector>

#include "embedding/EmbeddingStream.h"
#include "EmbeddingTestModels.h"
#include "SpeechEmbedding.h"

namespace Kwov {
namespace {

using Kind = EmbeddingLayerKind;

struct StreamCase {
    const char* name;
    Fixtures::EmbeddingShape shape;
    uint32_t step;
    uint32_t frames;
    std::array<uint32_t, 5> restarts;  // frames at which the stream restarts
};

void PrintTo(const StreamCase& streamCase, std::ostream* out) { *out << streamCase.name; }

class EmbeddingStreams : public ::testing::TestWithParam<StreamCase> {};

// Every embedding the stream gives, and only when a window ends, is the whole window's; restarts
// mid-step and before a first window is complete forget what came before.
TEST_P(EmbeddingStreams, GiveTheEmbeddingsOfTheNewestWindows) {
    const StreamCase& c = GetParam();
    EmbeddingModel model = Fixtures::RandomEmbeddingModel(71, c.shape);
    model.step = c.step;
    ASSERT_TRUE(Validate(model) && SlidesOver(model, 1));
    std::mt19937 rng(72);
    std::normal_distribution<float> d(3.0f, 2.0f);
    std::vector<float> mel(size_t(c.frames) * model.melBands);
    for (auto& v : mel) v = d(rng);

    SpeechEmbedding reference(model);
    EmbeddingStream stream(model);
    std::vector<float> got(kSpeechEmbeddingDims), want(kSpeechEmbeddingDims);
    uint32_t start = 0;
    double worst = 0.0;
    for (uint32_t f = 0; f < c.frames; ++f) {
        if (std::find(c.restarts.begin(), c.restarts.end(), f) != c.restarts.end()) {
            stream.Restart();
            start = f;
        }
        const uint32_t fed = f + 1 - start;
        const bool ends = fed >= model.inputFrames && (fed - model.inputFrames) % model.step == 0;
        ASSERT_EQ(stream.Push(mel.data() + size_t(f) * model.melBands, got.data()), ends) << "frame " << f;
        if (!ends) continue;
        reference.Embed(mel.data() + size_t(f + 1 - model.inputFrames) * model.melBands, want.data());
        for (uint32_t i = 0; i < kSpeechEmbeddingDims; ++i)
            worst = std::max(worst, std::fabs(double(got[i]) - want[i]) / (1.0 + std::fabs(want[i])));
    }
    // Float sums in another order: products over fewer columns at a time.
    EXPECT_LT(worst, 1e-5);
}

// A stream told the silent frame copies the rows silence alone decides instead of computing
// them, and gives the very bits of one that computes every row: silence shorter and longer
// than a window, restarts within it and after it, and the silent frame again after speech.
TEST_P(EmbeddingStreams, CopiedSilentRowsAreTheComputedOnesBitForBit) {
    const StreamCase& c = GetParam();
    EmbeddingModel model = Fixtures::RandomEmbeddingModel(73, c.shape);
    model.step = c.step;
    std::mt19937 rng(74);
    std::normal_distribution<float> d(3.0f, 2.0f);
    std::vector<float> silence(model.melBands);
    for (auto& v : silence) v = d(rng);
    const uint32_t window = model.inputFrames;
    // Runs of silent (true) and other frames, a restart before each run that asks for one.
    struct Run {
        bool silent;
        uint32_t frames;
        bool restart;
    };
    const Run runs[] = {{true, 3, false},
                        {false, 2 * window, false},
                        {true, window / 2, true},
                        {false, window, false},
                        {true, 3 * window + 5, true},
                        {false, window + 3, false},
                        {true, window, false},
                        {false, 7, false},
                        {true, window - 1, true},
                        {true, 2 * window, true},
                        {false, 2 * c.step, false}};
    EmbeddingStream copying(model, silence.data()), computing(model);
    std::vector<float> frame(model.melBands), got(kSpeechEmbeddingDims), want(kSpeechEmbeddingDims);
    uint32_t embeddings = 0;
    for (const Run& run : runs) {
        if (run.restart) {
            copying.Restart();
            computing.Restart();
        }
        for (uint32_t f = 0; f < run.frames; ++f) {
            if (run.silent)
                frame = silence;
            else
                for (auto& v : frame) v = d(rng);
            const bool ends = computing.Push(frame.data(), want.data());
            ASSERT_EQ(copying.Push(frame.data(), got.data()), ends);
            if (!ends) continue;
            ++embeddings;
            ASSERT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0)
                << "embedding " << embeddings;
        }
    }
    EXPECT_GT(embeddings, 20u);
}

// A leading clamp, 3 × 3 with bands padded, pool 2 × 2, 2 × 1, pool 2 × 1, then 2 × 3 to one
// value per channel: a window of 13 frames, one every 4, so the first 3 frames after a restart
// are read by no window and the first run takes 1 frame.
const Fixtures::EmbeddingShape kSmall{.hop = 16,
                                      .fftSize = 32,
                                      .melBands = 6,
                                      .inputFrames = 13,
                                      .layers = {{Kind::ClampBelow},
                                                 {Kind::Conv, 3, 3, 3, 0, 1, 0, 1},
                                                 {Kind::LeakyRelu},
                                                 {Kind::MaxPool, 0, 2, 2},
                                                 {Kind::Conv, 4, 2, 1},
                                                 {Kind::ClampBelow},
                                                 {Kind::MaxPool, 0, 2, 1},
                                                 {Kind::Conv, kSpeechEmbeddingDims, 2, 3}}};

INSTANTIATE_TEST_SUITE_P(EmbeddingStream, EmbeddingStreams,
                         ::testing::Values(StreamCase{"Package", {}, 8, 500, {0, 100, 187, 250, 333}},
                                           StreamCase{"Small", kSmall, 4, 120, {0, 30, 37, 41, 77}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Kwov
