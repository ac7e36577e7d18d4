#include <gtest/gtest.h>
#include <zlib.h>

#include <Eigen/Core>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "images/ChunkCodec.h"
#include "embedding/EmbeddingMel.h"
#include "EmbeddingTestModels.h"
#include "images/Models.h"
#include "embedding/SecondStage.h"
#include "SpeechEmbedding.h"
#include "TestModels.h"

namespace Kwov {
namespace {

using Kind = EmbeddingLayerKind;

constexpr uint32_t kLeadHops = 200;

// A small embedding (6 frames of 5 bands, one every 2 frames) and a head over 3 of them, with
// the 16-bit weights an image holds.
std::shared_ptr<SecondStageModel> SmallStage(uint32_t seed, float gate) {
    auto m = Fixtures::RandomSecondStage(seed, gate, Fixtures::SmallEmbeddingShape(), 3, 4);
    m->embedding.step = 2;
    EXPECT_TRUE(Validate(m->embedding) && Validate(m->head));
    return m;
}

// The head written out: conv over the window, then two layer-normalised ReLU layers.
double DirectHeadScore(const SecondStageHead& h, const std::vector<std::vector<float>>& window) {
    auto norm = [](std::vector<double> x, const std::vector<float>& gain, const std::vector<float>& offset) {
        double mean = 0, var = 0;
        for (double v : x) mean += v / double(x.size());
        for (double v : x) var += (v - mean) * (v - mean) / double(x.size());
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = std::max(0.0, (x[i] - mean) / std::sqrt(var + 1e-5) * gain[i] + offset[i]);
        return x;
    };
    std::vector<double> a(h.hidden), b(h.hidden);
    for (uint32_t o = 0; o < h.hidden; ++o) {
        a[o] = h.convBias[o];
        for (uint32_t d = 0; d < kSpeechEmbeddingDims; ++d)
            for (uint32_t w = 0; w < h.window; ++w)
                a[o] += double(h.conv[(size_t(w) * kSpeechEmbeddingDims + d) * h.hidden + o]) * window[w][d];
    }
    a = norm(a, h.norm1Gain, h.norm1Offset);
    for (uint32_t o = 0; o < h.hidden; ++o) {
        b[o] = h.linearBias[o];
        for (uint32_t i = 0; i < h.hidden; ++i) b[o] += double(h.linear[size_t(o) * h.hidden + i]) * a[i];
    }
    b = norm(b, h.norm2Gain, h.norm2Offset);
    double logit = h.outputBias;
    for (uint32_t i = 0; i < h.hidden; ++i) logit += double(h.output[i]) * b[i];
    return (logit - h.mu) / h.sigma;
}

std::vector<float> DetectorScores(size_t hops) {
    std::vector<float> z(hops);
    for (size_t i = 0; i < hops; ++i) z[i] = float(std::sin(0.3 * double(i)) * 2.0);
    return z;
}

TEST(SecondStage, AboveTheGateAddsTheHeadsScoreOverTheLatestEmbeddings) {
    const auto model = SmallStage(7, -100.0f);
    const EmbeddingModel& e = model->embedding;
    const size_t hops = 60;
    const auto samples = Fixtures::Noise(hops * e.hop, 0.3, 9);
    const auto z = DetectorScores(hops);

    // The reference: every mel frame of the lead and the stream, the embeddings from them.
    EmbeddingMel mel(e);
    SpeechEmbedding network(e);
    std::vector<std::vector<float>> frames;
    std::vector<float> frame(e.melBands);
    const std::vector<int16_t> silence(e.hop, 0);
    for (uint32_t i = 0; i < kLeadHops; ++i)
        if (mel.Process(silence.data(), frame.data())) frames.push_back(frame);

    SecondStage stage(model, 1);
    for (size_t i = 0; i < hops; ++i) {
        if (mel.Process(samples.data() + i * e.hop, frame.data())) frames.push_back(frame);
        const int64_t latest = (int64_t(frames.size()) - e.inputFrames) / e.step;
        std::vector<std::vector<float>> window;
        for (int64_t k = latest - model->head.window + 1; k <= latest; ++k) {
            std::vector<float> input, out(kSpeechEmbeddingDims);
            for (uint32_t f = 0; f < e.inputFrames; ++f)
                input.insert(input.end(), frames[size_t(k) * e.step + f].begin(), frames[size_t(k) * e.step + f].end());
            network.Embed(input.data(), out.data());
            window.push_back(out);
        }
        const double want = z[i] + DirectHeadScore(model->head, window);
        EXPECT_NEAR(stage.Step(samples.data() + i * e.hop, z[i]), want, 1e-4 * (1 + std::abs(want))) << "hop " << i;
    }
}

TEST(SecondStage, BelowTheGateTheScoreIsTheHeldDetectorScorePlusClosed) {
    const auto model = SmallStage(8, 100.0f);
    const size_t hops = 40;
    const auto samples = Fixtures::Noise(hops * model->embedding.hop, 0.3, 10);
    const auto z = DetectorScores(hops);
    const uint32_t hold = 5;
    SecondStage stage(model, hold);
    for (size_t i = 0; i < hops; ++i) {
        const float held =
            *std::max_element(z.begin() + long(i >= hold - 1 ? i - (hold - 1) : 0), z.begin() + long(i) + 1);
        EXPECT_FLOAT_EQ(stage.Step(samples.data() + i * model->embedding.hop, z[i]), held + model->head.closed);
    }
}

TEST(SecondStage, ResetStartsTheStreamAfresh) {
    const auto model = SmallStage(9, 0.0f);
    const size_t hops = 50;
    const auto samples = Fixtures::Noise(hops * model->embedding.hop, 0.3, 11);
    const auto z = DetectorScores(hops);
    SecondStage stage(model, 3);
    auto run = [&] {
        std::vector<float> out;
        for (size_t i = 0; i < hops; ++i) out.push_back(stage.Step(samples.data() + i * model->embedding.hop, z[i]));
        return out;
    };
    const auto first = run();
    stage.Reset();
    EXPECT_EQ(run(), first);
    SecondStage fresh(model, 3);
    std::vector<float> again;
    for (size_t i = 0; i < hops; ++i) again.push_back(fresh.Step(samples.data() + i * model->embedding.hop, z[i]));
    EXPECT_EQ(again, first);
}

// Open for stretches shorter and longer than the head's window, closed for shorter (the stream
// goes on) and longer (it starts again): while open, the score is that of a stage never closed.
TEST(SecondStage, OpenAgainScoresAsAStageNeverClosed) {
    const auto model = SmallStage(14, 0.0f);
    const auto always = std::make_shared<SecondStageModel>(*model);
    always->head.gate = -100.0f;
    // Hops open (z 1) and then closed (z -1); an embedding every 2 hops, 3 in the window. The
    // 40 closed hops outlast the stage's rings of frames and samples.
    const uint32_t stretches[][2] = {{9, 2}, {3, 4}, {12, 9}, {1, 5}, {7, 40}, {6, 1}, {20, 0}};
    std::vector<float> z;
    for (const auto& s : stretches) {
        z.insert(z.end(), s[0], 1.0f);
        z.insert(z.end(), s[1], -1.0f);
    }
    const auto samples = Fixtures::Noise(z.size() * model->embedding.hop, 0.3, 15);
    SecondStage gated(model, 1), never(always, 1);
    for (size_t i = 0; i < z.size(); ++i) {
        const int16_t* hop = samples.data() + i * model->embedding.hop;
        const float want = never.Step(hop, z[i]), got = gated.Step(hop, z[i]);
        if (z[i] < 0)
            EXPECT_FLOAT_EQ(got, z[i] + model->head.closed) << "hop " << i;
        else
            EXPECT_NEAR(got, want, 1e-5 * (1 + std::abs(want))) << "hop " << i;
    }
}

// The second stage travels in the keyphrase model and in its predefined package, exactly.
TEST(SecondStageImages, TravelInKeyphraseModelsAndPredefinedPackages) {
    KeyphraseModel k = Fixtures::RandomKeyphrase(3);
    k.second = SmallStage(12, 1.5f);
    KeyphraseModel back;
    ASSERT_EQ(ParseKeyphraseModel(SerializeKeyphraseModel(k).data(), back), Ok);
    ASSERT_TRUE(back.second);
    EXPECT_EQ(back.second->embedding.layers[3].weights, k.second->embedding.layers[3].weights);
    EXPECT_EQ(back.second->embedding.bandFloor, k.second->embedding.bandFloor);
    EXPECT_EQ(back.second->head.conv, k.second->head.conv);
    EXPECT_EQ(back.second->head.linear, k.second->head.linear);
    EXPECT_EQ(back.second->head.gate, 1.5f);

    KeyphraseModel plain = Fixtures::RandomKeyphrase(3);
    ASSERT_EQ(ParseKeyphraseModel(SerializeKeyphraseModel(plain).data(), back), Ok);
    EXPECT_FALSE(back.second);
}

// Two images of other models carrying the same stage share one decoding while either is in use;
// another stage, or the same once nothing holds it, is decoded anew. Images that carry a decoded
// stage again hold the very bytes it came in.
TEST(SecondStageImages, TheSameChunksAreDecodedOnceWhileInUse) {
    KeyphraseModel k = Fixtures::RandomKeyphrase(4), l = Fixtures::RandomKeyphrase(5);
    k.second = l.second = SmallStage(14, 1.0f);
    const std::vector<uint8_t> keyphraseImage = SerializeKeyphraseModel(k), otherImage = SerializeKeyphraseModel(l);
    ASSERT_NE(keyphraseImage, otherImage);
    KeyphraseModel keyphrase, package, other;
    ASSERT_EQ(ParseKeyphraseModel(keyphraseImage.data(), keyphrase), Ok);
    ASSERT_EQ(ParseKeyphraseModel(otherImage.data(), package), Ok);
    ASSERT_TRUE(keyphrase.second);
    EXPECT_EQ(package.second, keyphrase.second);
    EXPECT_NE(keyphrase.second, k.second);
    EXPECT_EQ(SerializeKeyphraseModel(keyphrase), keyphraseImage);
    EXPECT_EQ(SerializeKeyphraseModel(package), otherImage);

    KeyphraseModel changed = k;
    auto stage = std::make_shared<SecondStageModel>(*k.second);
    stage->head.gate = 2.0f;
    changed.second = stage;
    ASSERT_EQ(ParseKeyphraseModel(SerializeKeyphraseModel(changed).data(), other), Ok);
    EXPECT_NE(other.second, keyphrase.second);
    EXPECT_EQ(other.second->head.gate, 2.0f);

    // A copy of a decoded stage, changed, is encoded as it is now.
    auto copy = std::make_shared<SecondStageModel>(*keyphrase.second);
    copy->head.gate = 3.0f;
    changed.second = copy;
    ASSERT_EQ(ParseKeyphraseModel(SerializeKeyphraseModel(changed).data(), other), Ok);
    EXPECT_EQ(other.second->head.gate, 3.0f);

    const std::weak_ptr<const SecondStageModel> first = keyphrase.second;
    keyphrase.second.reset();
    package.second.reset();
    EXPECT_TRUE(first.expired());
    ASSERT_EQ(ParseKeyphraseModel(keyphraseImage.data(), keyphrase), Ok);
    EXPECT_EQ(keyphrase.second->head.conv, k.second->head.conv);
}

TEST(SecondStageImages, DamagedOrHalfPresentIsRefused) {
    const auto stage = SmallStage(13, 1.0f);
    const auto embedding = EncodeSpeechEmbedding(stage->embedding);
    const auto head = EncodeSecondStageHead(stage->head);
    EmbeddingModel e;
    SecondStageHead h;
    ASSERT_TRUE(DecodeSpeechEmbedding(embedding, e));
    ASSERT_TRUE(DecodeSecondStageHead(head, h));

    auto cut = [](std::vector<uint8_t> v, size_t n) {
        v.resize(v.size() - n);
        return v;
    };
    auto patched = [](std::vector<uint8_t> v, size_t at, uint32_t value) {
        std::memcpy(v.data() + at, &value, 4);
        return v;
    };
    const struct {
        const char* what;
        std::vector<uint8_t> embedding, head;
    } cases[] = {
        {"embedding cut short", cut(embedding, 4), head},
        {"embedding with a byte too many",
         [&] {
             auto v = embedding;
             v.push_back(0);
             return v;
         }(),
         head},
        {"embedding's first conv wider than its input", patched(embedding, 24 + 4 * (8 + 5 * 5 + 5) + 4, 3), head},
        {"head cut short", embedding, cut(head, 4)},
        {"head over other dims", embedding, patched(head, 8, 95)},
        {"head with sigma 0", embedding, patched(head, head.size() - 12, 0)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(DecodeSpeechEmbedding(c.embedding, e) && DecodeSecondStageHead(c.head, h)) << c.what;
    }

    // One chunk without the other.
    KeyphraseModel k = Fixtures::RandomKeyphrase(3);
    k.second = stage;
    auto image = SerializeKeyphraseModel(k);
    KeyphraseModel back;
    ASSERT_EQ(ParseKeyphraseModel(image.data(), back), Ok);
    const auto at = std::search(image.begin(), image.end(), std::begin("SSTG"), std::end("SSTG") - 1);
    ASSERT_NE(at, image.end());
    *at = 'X';  // an unknown chunk now, which parsers skip; the CRC is rewritten below
    const uint32_t crc = uint32_t(crc32_z(0, image.data() + 16, image.size() - 16));
    std::memcpy(image.data() + 12, &crc, 4);
    EXPECT_EQ(ParseKeyphraseModel(image.data(), back), InvalidImage);
}

// One run over a window's frames gives its embeddings only where the pools keep every window
// on their stride: the package's network, with its step of 8, does; a step of 3 does not.
TEST(SecondStageImages, TheNetworkSlidesOverAWindowOnlyAtAStepItsPoolsKeep) {
    EmbeddingModel m = Fixtures::RandomEmbeddingModel(1);
    m.step = 8;
    EXPECT_TRUE(SlidesOver(m, 16));
    EXPECT_TRUE(SlidesOver(m, 1));
    m.step = 3;
    EXPECT_FALSE(SlidesOver(m, 16));
}

// A convolution padded along frames gives other values at a window's ends than inside a longer
// input, so a stream cannot run it: such a network is refused, though each window alone is sound.
TEST(SecondStageImages, ANetworkPaddedAlongFramesIsRefused) {
    KeyphraseModel k = Fixtures::RandomKeyphrase(3);
    auto padded = SmallStage(16, 1.0f);
    padded->embedding.layers[0].padTop = 1;
    ASSERT_TRUE(Validate(padded->embedding));
    EXPECT_FALSE(SlidesOver(padded->embedding, 1));
    k.second = padded;
    KeyphraseModel back;
    EXPECT_EQ(ParseKeyphraseModel(SerializeKeyphraseModel(k).data(), back), InvalidImage);
}

// The images' 16-bit weights are Eigen's half: every finite half must come back from a float
// exactly, and floats round to nearest even, overflowing to infinity (which decoders refuse).
TEST(HalfFloat, EveryFiniteHalfComesBackExactlyAndFloatsRoundToNearestEven) {
    auto toHalf = [](float v) { return std::bit_cast<uint16_t>(Eigen::half(v)); };
    auto toFloat = [](uint16_t bits) { return float(std::bit_cast<Eigen::half>(bits)); };
    for (uint32_t bits = 0; bits < 0x10000; ++bits) {
        if ((bits & 0x7c00u) == 0x7c00u) continue;  // infinities and NaNs
        ASSERT_EQ(toHalf(toFloat(uint16_t(bits))), bits) << std::hex << bits;
    }
    const struct {
        float value;
        uint16_t half;
    } cases[] = {{1.0f, 0x3c00},
                 {-2.5f, 0xc100},
                 {65504.0f, 0x7bff},
                 {1e6f, 0x7c00},
                 {6.1035156e-5f, 0x0400},
                 {5.9604645e-8f, 0x0001},
                 {2e-8f, 0x0000},
                 {1.0f + 1.0f / 2048, 0x3c00},   // a tie to the even mantissa below
                 {1.0f + 3.0f / 2048, 0x3c02}};  // a tie to the even mantissa above
    for (const auto& c : cases) EXPECT_EQ(toHalf(c.value), c.half) << c.value;
}

}  // namespace
}  // namespace Kwov
