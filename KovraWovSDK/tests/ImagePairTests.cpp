// Images that are each valid but disagree on a value one of them sizes or indexes a buffer by,
// and the second stage's own arithmetic at the edges of what its images admit. Each pair is
// refused where the engine first holds both, with status 5, and the session keeps what it had.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "EmbeddingTestModels.h"
#include "images/Models.h"
#include "embedding/SecondStage.h"
#include "api/Session.h"
#include "TestModels.h"

namespace Kwov {
namespace {

// Open from the first hop, so every hop runs the embedding.
constexpr float kAlwaysOpen = -1e9f;

AcousticModel AcousticOfHop(uint32_t hop) {
    AcousticModel m = Fixtures::RandomAcoustic(71);
    m.frontEnd.hop = hop;
    return m;
}

// A small second stage reading `hop` samples a step (frames of 256 samples).
std::shared_ptr<SecondStageModel> StageOfHop(uint32_t hop) {
    Fixtures::EmbeddingShape shape = Fixtures::SmallEmbeddingShape();
    shape.hop = hop;
    shape.fftSize = 256;
    auto m = Fixtures::RandomSecondStage(72, kAlwaysOpen, shape, 3, 4);
    m->embedding.step = 2;
    return m;
}

KeyphraseModel KeyphraseWithStageOfHop(uint32_t hop) {
    KeyphraseModel k = Fixtures::RandomKeyphrase(73);
    k.second = StageOfHop(hop);
    return k;
}

// Scores of two seconds of audio, every one finite: the session runs.
size_t FiniteScoresOf(Session& session) {
    const auto audio = Fixtures::Concat({Fixtures::Utterance(74, 200), Fixtures::Noise(16000, 0.1, 75)});
    EXPECT_EQ(session.Feed(audio.data(), uint32_t(audio.size())), Ok);
    uint32_t count = Session::kMaxPendingScores;
    std::vector<float> scores(count);
    if (session.GetScores(scores.data(), &count) != Ok) return 0;
    for (uint32_t i = 0; i < count; ++i)
        if (!std::isfinite(scores[i])) return 0;
    return count;
}

std::shared_ptr<const ZNormPopulation> Population() {
    return std::make_shared<const ZNormPopulation>(Fixtures::RandomZNorm(76, false));
}

// The stage copies its hop of samples out of the session's hop: a longer one read past it, a
// shorter one framed the audio at another rate than its embedding was trained on.
TEST(ImagePairs, AKeyphraseModelsSecondStageMustStepByTheAcousticModelsHop) {
    for (uint32_t hop : {200u, 100u}) {
        Session session;
        ASSERT_EQ(session.Init(4, std::make_shared<const AcousticModel>(AcousticOfHop(160)), Population()), Ok);
        EXPECT_EQ(session.SetModel(SerializeKeyphraseModel(KeyphraseWithStageOfHop(hop)).data()), InvalidImage)
            << "stage hop " << hop;
        // Refused, the session runs without a model; then with the one of its hop.
        ASSERT_EQ(session.SetModel(SerializeKeyphraseModel(KeyphraseWithStageOfHop(160)).data()), Ok);
        EXPECT_GT(FiniteScoresOf(session), 0u);
    }
}

TEST(ImagePairs, ALaterAcousticModelMustStepByTheSessionsSecondStage) {
    Session session;
    ASSERT_EQ(session.Init(4, std::make_shared<const AcousticModel>(AcousticOfHop(160)), Population()), Ok);
    ASSERT_EQ(session.SetModel(SerializeKeyphraseModel(KeyphraseWithStageOfHop(160)).data()), Ok);
    EXPECT_EQ(session.Init(4, std::make_shared<const AcousticModel>(AcousticOfHop(200)), Population()), InvalidImage);
    EXPECT_EQ(session.Init(4, std::make_shared<const AcousticModel>(AcousticOfHop(100)), Population()), InvalidImage);
    EXPECT_GT(FiniteScoresOf(session), 0u);  // still on the first acoustic model
}

// The population's copy of the second stage goes into every user model made from it.
TEST(ImagePairs, APopulationsSecondStageMustStepByTheAcousticModelsHop) {
    for (const auto& [hop, expected] : {std::pair{200u, InvalidImage}, std::pair{160u, Ok}}) {
        ZNormPopulation z = Fixtures::RandomZNorm(83, true);
        z.second = StageOfHop(hop);
        Session session;
        EXPECT_EQ(session.Init(4, std::make_shared<const AcousticModel>(AcousticOfHop(160)),
                               std::make_shared<const ZNormPopulation>(std::move(z))),
                  expected)
            << "stage hop " << hop;
    }
}

// A population names the keyphrase model's stage instead of carrying it; enrolment takes the
// stage of that name from the session's model, and it too must step by the acoustic model's hop.
TEST(ImagePairs, APopulationNamesAStageBesideItsDetectorAndNeverBesideACopy) {
    const auto populationWith = [](bool head, std::shared_ptr<const SecondStageModel> copy, uint32_t source) {
        ZNormPopulation z = Fixtures::RandomZNorm(84, head);
        z.second = std::move(copy);
        z.secondSource = source;
        return z;
    };
    const struct {
        bool head;
        bool copy;
        uint32_t source;
        Status expected;
    } cases[] = {{true, false, 7, Ok}, {false, false, 7, InvalidImage}, {true, false, 0, Ok}, {true, true, 7, Ok}};
    for (const auto& c : cases) {
        // The writer drops a name beside a copy, so a copy and a name together are made by hand.
        std::vector<uint8_t> image =
            SerializeZNormPopulation(populationWith(c.head, c.copy ? StageOfHop(160) : nullptr, c.source));
        ZNormPopulation parsed;
        EXPECT_EQ(ParseZNormPopulation(image.data(), parsed), c.expected) << c.head << c.copy << c.source;
        if (c.expected == Ok) {
            EXPECT_EQ(parsed.secondSource, c.copy ? 0u : c.source);
        }
    }
    for (const uint32_t bad : {0u, 7u}) {
        ImageView view;
        const auto copied = SerializeZNormPopulation(populationWith(true, StageOfHop(160), 0));
        ASSERT_EQ(ParseImage(copied.data(), view), Ok);
        const std::vector<uint8_t> both = WithChunk(view, MakeTag("SSRC"), std::vector<uint8_t>{uint8_t(bad), 0, 0, 0});
        ZNormPopulation parsed;
        EXPECT_EQ(ParseZNormPopulation(both.data(), parsed), InvalidImage) << bad;
    }

    // A keyphrase model decoded for a session that then refused it is still among the models kept.
    for (const auto& [hop, expected] : {std::pair{200u, InvalidImage}, std::pair{160u, Ok}}) {
        const std::vector<uint8_t> keyphraseImage = SerializeKeyphraseModel(KeyphraseWithStageOfHop(hop));
        DecodedImages images;
        std::shared_ptr<const DecodedImage> decoded;
        ASSERT_EQ(images.Decode(keyphraseImage.data(), decoded), Ok);
        Session session;
        ASSERT_EQ(session.Init(4, std::make_shared<const AcousticModel>(AcousticOfHop(160)),
                               std::make_shared<const ZNormPopulation>(
                                   populationWith(true, nullptr, decoded->keyphrase->second->identity))),
                  Ok);
        EXPECT_EQ(session.StartEnrollment(&images), expected) << "stage hop " << hop;
    }
}

TEST(ImagePairs, APackagesSecondStageMustStepByItsOwnFrontEnd) {
    LpePackage p;
    p.acoustic = AcousticOfHop(160);
    p.hasHead = true;
    p.head = Fixtures::RandomHead(77);
    p.second = StageOfHop(200);
    LpePackage parsed;
    EXPECT_EQ(ParseLpePackage(SerializeLpePackage(p).data(), parsed), InvalidImage);
    p.second = StageOfHop(160);
    ASSERT_EQ(ParseLpePackage(SerializeLpePackage(p).data(), parsed), Ok);

    Session session;
    ASSERT_EQ(session.SetModel(SerializeLpePackage(p).data()), Ok);
    EXPECT_GT(FiniteScoresOf(session), 0u);
}

// The format's ranges, where a value far from what the tools write only costs time or memory.
TEST(ImagePairs, TheFrontEndsHopIsBoundedToWhatADetectorRunsAt) {
    const struct {
        uint32_t hop;
        Status expected;
    } cases[] = {{1, InvalidImage}, {79, InvalidImage}, {80, Ok}, {160, Ok}, {1600, Ok}, {1601, InvalidImage}};
    for (const auto& c : cases) {
        AcousticModel m = AcousticOfHop(c.hop);
        m.frontEnd.window = std::max(m.frontEnd.window, c.hop);
        m.frontEnd.fftSize = std::max(m.frontEnd.fftSize, 2048u);
        AcousticModel parsed;
        EXPECT_EQ(ParseAcousticModel(SerializeAcousticModel(m).data(), parsed), c.expected) << "hop " << c.hop;
    }
}

TEST(ImagePairs, TheSecondStagesWindowReadsAtMostTenSecondsOfAudio) {
    // The package's network over 64 embeddings reads 580 frames: 5.8 s at 160 samples a hop, 11.6 s at 320.
    for (const auto& [hop, expected] : {std::pair{160u, Ok}, std::pair{320u, InvalidImage}}) {
        Fixtures::EmbeddingShape shape;
        shape.hop = hop;
        KeyphraseModel k = Fixtures::RandomKeyphrase(78);
        k.second = Fixtures::RandomSecondStage(79, 0.0f, shape, 64, 4);
        KeyphraseModel parsed;
        EXPECT_EQ(ParseKeyphraseModel(SerializeKeyphraseModel(k).data(), parsed), expected) << "hop " << hop;
    }
}

// A network of the format's shapes whose convolutions take far more work than the package's
// (42 million multiply-adds a window) only costs time: three wide convolutions over a long
// window are 400 million; two are 266 million and pass.
TEST(ImagePairs, TheSpeechEmbeddingsWorkIsBounded) {
    using Kind = EmbeddingLayerKind;
    for (const auto& [convolutions, valid] : {std::pair{2, true}, std::pair{3, false}}) {
        Fixtures::EmbeddingShape shape;
        shape.melBands = 1;
        shape.inputFrames = 1024;
        shape.layers = {{Kind::Conv, 128, 1, 1}};
        uint32_t frames = 1024;
        for (int i = 0; i < convolutions; ++i) {
            shape.layers.push_back({Kind::Conv, 128, 8, 1});
            frames -= 7;
        }
        for (; frames > 1; frames /= 8) shape.layers.push_back({Kind::MaxPool, 0, std::min(8u, frames), 1});
        shape.layers.push_back({Kind::Conv, kSpeechEmbeddingDims, 1, 1});
        EXPECT_EQ(Validate(Fixtures::RandomEmbeddingModel(82, shape)), valid) << convolutions << " convolutions";
    }
}

// The stream's lead of silence must hold a whole window of the head, however long the window:
// open from the first hop, a window of 64 embeddings of 76 frames reaches back 580 frames.
TEST(ImagePairs, TheSecondStageOpenAtTheFirstHopReadsOnlyFramesOfItsStream) {
    const auto model = Fixtures::RandomSecondStage(80, kAlwaysOpen, {}, 64, 4);
    ASSERT_TRUE(SlidesOver(model->embedding, 64));
    SecondStage stage(model, 1);
    const auto samples = Fixtures::Noise(20 * 160, 0.3, 81);
    for (size_t hop = 0; hop < 20; ++hop) {
        const float score = stage.Step(samples.data() + hop * 160, 5.0f);
        ASSERT_TRUE(std::isfinite(score)) << "hop " << hop;
    }
}

}  // namespace
}  // namespace Kwov
