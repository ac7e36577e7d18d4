#include <algorithm>

#include "ApiFixture.h"
#include "ChunkCodec.h"
#include "EmbeddingTestModels.h"
#include "ImageFrame.h"
#include "ImpostorEvidence.h"
#include "NetworkShape.h"

namespace Kwov::Fixtures {
namespace {

class EngineEnrollment : public EngineFixture {
protected:
    std::vector<uint8_t> EnrollThree(uint32_t s) {
        EXPECT_EQ(KWoVStartEnrollment(s), 0);
        for (uint32_t seed : {1u, 2u, 3u}) EXPECT_EQ(Take(s, Word(seed)), 0);
        void* model = nullptr;
        EXPECT_EQ(KWoVFinalizeEnrollment(s, &model), 0);
        if (model == nullptr) return {};
        uint32_t size = 0;
        std::memcpy(&size, static_cast<uint8_t*>(model) + 8, 4);
        return {static_cast<uint8_t*>(model), static_cast<uint8_t*>(model) + size};
    }

    static float Peak(const std::vector<float>& scores) { return *std::max_element(scores.begin(), scores.end()); }
};

TEST_F(EngineEnrollment, CallsOutOfOrderFail) {
    const uint32_t s = Open(false);
    void* model = nullptr;
    EXPECT_EQ(KWoVStartEnrollmentUtterance(s, 0), 4);  // enrolment not started
    EXPECT_EQ(KWoVFinalizeEnrollmentUtterance(s), 4);
    EXPECT_EQ(KWoVFinalizeEnrollment(s, &model), 4);
    ASSERT_EQ(KWoVStartEnrollment(s), 0);
    EXPECT_EQ(KWoVFinalizeEnrollmentUtterance(s), 4);  // utterance not started
    EXPECT_EQ(KWoVFinalizeEnrollment(s, &model), 4);   // no utterances
    ASSERT_EQ(KWoVStartEnrollmentUtterance(s, 0), 0);
    EXPECT_EQ(KWoVStartEnrollmentUtterance(s, 0), 4);  // one already open
    EXPECT_EQ(KWoVFinalizeEnrollment(s, &model), 4);   // utterance still open
    EXPECT_EQ(model, nullptr);
}

TEST_F(EngineEnrollment, NeedsTheAcousticModelInTheSession) {
    uint32_t s = 0;
    ASSERT_EQ(KWoVInitSession(&s), 0);
    open_.push_back(s);
    EXPECT_EQ(KWoVStartEnrollment(s), 6);
}

TEST_F(EngineEnrollment, UtteranceWithoutSpeechIsDroppedWithAFailure) {
    const uint32_t s = Open(false);
    ASSERT_EQ(KWoVStartEnrollment(s), 0);
    EXPECT_EQ(Take(s, Silence(16000)), 9);
    EXPECT_EQ(Take(s, Noise(16000, 0.0005, 4)), 9);
    void* model = nullptr;
    EXPECT_EQ(KWoVFinalizeEnrollment(s, &model), 4);  // nothing usable was kept
    EXPECT_EQ(Take(s, Word(5)), 0);
    EXPECT_EQ(KWoVFinalizeEnrollment(s, &model), 0);
}

// Takes the detector does not hear the phrase in are refused; so is an enrolment that is
// mostly such takes, whatever passed by chance.
TEST_F(EngineEnrollment, TakesWithoutThePhraseAreRefused) {
    ZNormPopulation strict = RandomZNorm(102, true);
    strict.detection.enrollMinScore = 1e6f;
    const auto image = SerializeZNormPopulation(strict, 1);
    ASSERT_EQ(KWoVSetBinAttribute(2, image.data()), 0);
    const uint32_t s = Open(false);
    ASSERT_EQ(KWoVStartEnrollment(s), 0);
    for (uint32_t seed : {1u, 2u, 3u}) EXPECT_EQ(Take(s, Word(seed)), 9);
    void* model = nullptr;
    EXPECT_NE(KWoVFinalizeEnrollment(s, &model), 0);
    EXPECT_EQ(model, nullptr);
    ASSERT_EQ(KWoVSetBinAttribute(2, znorm_.data()), 0);
}

TEST_F(EngineEnrollment, TakesBeyondTheConstraintFail) {
    ASSERT_EQ(KWoVSetAttribute(19, "maxTemplates=2"), 0);
    const uint32_t s = Open(false);
    ASSERT_EQ(KWoVStartEnrollment(s), 0);
    EXPECT_EQ(Take(s, Word(6)), 0);
    EXPECT_EQ(Take(s, Word(7)), 0);
    EXPECT_EQ(KWoVStartEnrollmentUtterance(s, 0), 4);
}

TEST_F(EngineEnrollment, PhraseModelHasItsSizeAtOffset8AndLoads) {
    const uint32_t s = Open(false);
    const auto model = EnrollThree(s);
    ASSERT_GT(model.size(), 16u);
    EXPECT_EQ(std::memcmp(model.data(), "KWPM", 4), 0);
    ASSERT_EQ(KWoVSetModel(s, model.data()), 0);
    const auto lpe = Package(s);
    EXPECT_EQ(std::memcmp(lpe.data(), "KWOV", 4), 0);
    LpePackage parsed;
    ASSERT_EQ(ParseLpePackage(lpe.data(), parsed), Ok);
    EXPECT_EQ(parsed.kind, PackageUser);
    EXPECT_EQ(parsed.templates.templates.size(), 3u);
    EXPECT_EQ(parsed.calibration.looScores.size(), 3u);
    EXPECT_TRUE(parsed.hasHead);  // the ZNorm population's copy of the detector
}

// Whichever comes first: a user model over another acoustic model of the same width, or that
// acoustic model under a session's user model.
TEST_F(EngineEnrollment, PhraseModelOfAnotherAcousticModelIsRefused) {
    const uint32_t s = Open(false);
    const auto model = EnrollThree(s);
    ASSERT_EQ(KWoVSetModel(s, model.data()), 0);
    const auto package = Package(s);
    ASSERT_EQ(KWoVSetBinAttribute(1, SerializeAcousticModel(RandomAcoustic(555)).data()), 0);
    const uint32_t other = Open(false);
    EXPECT_EQ(KWoVSetModel(other, model.data()), 5);
    EXPECT_EQ(KWoVInit(s, 4), 5);
    EXPECT_EQ(Package(s), package);  // still the user model's own acoustic model
    ASSERT_EQ(KWoVSetBinAttribute(1, acoustic_.data()), 0);
    EXPECT_EQ(KWoVInit(s, 4), 0);
}

TEST_F(EngineEnrollment, UserPackageScoresLikeThePhraseModel) {
    const uint32_t s = Open(false);
    const auto model = EnrollThree(s);
    ASSERT_EQ(KWoVSetModel(s, model.data()), 0);
    const auto package = Package(s);
    const auto probe = Concat({Noise(3000, 0.001, 20), Word(21), Noise(3000, 0.001, 22)});
    const auto expected = FeedAndCollect(s, probe, 150);

    uint32_t alone = 0;
    ASSERT_EQ(KWoVInitSession(&alone), 0);
    open_.push_back(alone);
    ASSERT_EQ(KWoVSetModel(alone, package.data()), 0);
    const auto scores = FeedAndCollect(alone, probe, 150);
    ASSERT_EQ(scores.size(), expected.size());
    for (size_t i = 0; i < scores.size(); ++i) ASSERT_NEAR(scores[i], expected[i], 1e-4f) << i;
}

TEST_F(EngineEnrollment, EnrolledSoundScoresAboveOtherSounds) {
    const uint32_t s = Open(false);
    ASSERT_EQ(KWoVSetModel(s, EnrollThree(s).data()), 0);
    const auto quiet = [](uint32_t seed) { return Noise(3000, 0.001, seed); };
    const float same = Peak(FeedAndCollect(s, Concat({quiet(30), Word(31), quiet(32)}), 150));
    const float higher = Peak(FeedAndCollect(s, Concat({quiet(33), Utterance(34, 420), quiet(35)}), 150));
    const float tone = Peak(FeedAndCollect(s, Concat({quiet(36), Tone(9600, 900, 0.2), quiet(37)}), 150));
    const float noise = Peak(FeedAndCollect(s, Noise(16000, 0.05, 38), 150));
    EXPECT_GT(same, higher);
    EXPECT_GT(same, tone);
    EXPECT_GT(same, noise);
}

// A population that carries the keyphrase model's second stage and a gate makes user models that
// carry both and fire only where the keyphrase score reaches the gate: with a gate no score
// reaches, nothing comes near a threshold; with one every score passes, the scores are those of
// the model made without the stage. Models made before (no stage) are read and score as ever.
TEST_F(EngineEnrollment, UserModelsRequireThePacksPhraseEvidenceWhenThePopulationCarriesIt) {
    KeyphraseModel keyphrase = RandomKeyphrase(103);
    // The small embedding, stepping by the acoustic model's hop as a stage must.
    EmbeddingShape shape = SmallEmbeddingShape();
    shape.hop = 160;
    shape.fftSize = 256;
    auto stage = RandomSecondStage(12, -100.0f, shape, 3, 4);
    stage->embedding.step = 2;  // the small embedding slides over its window in steps of two frames
    keyphrase.second = stage;
    const std::vector<uint8_t> keyphraseImage = SerializeKeyphraseModel(keyphrase);
    const auto probe = Concat({Noise(3000, 0.001, 20), Word(21), Noise(3000, 0.001, 22)});
    const auto scoresWith = [&](const std::vector<uint8_t>& znorm, std::vector<uint8_t>* package) {
        EXPECT_EQ(KWoVSetBinAttribute(2, znorm.data()), 0);
        const uint32_t s = Open(false);
        const auto model = EnrollThree(s);
        EXPECT_EQ(KWoVSetModel(s, model.data()), 0);
        if (package != nullptr) *package = Package(s);
        return FeedAndCollect(s, probe, 150);
    };
    std::vector<uint8_t> before;
    const auto plain = scoresWith(znorm_, &before);

    std::vector<uint8_t> open, shut;
    ASSERT_EQ(WithPhraseEvidence(znorm_.data(), keyphraseImage.data(), -1e6f, open), Ok);
    ASSERT_EQ(WithPhraseEvidence(znorm_.data(), keyphraseImage.data(), 1e6f, shut), Ok);
    std::vector<uint8_t> package;
    const auto passed = scoresWith(open, &package);
    ImageView view;
    ASSERT_EQ(ParseImage(package.data(), view), Ok);
    EXPECT_TRUE(view.Has(Tags::kSpeechEmbedding) && view.Has(Tags::kSecondStage));
    ASSERT_EQ(passed.size(), plain.size());
    for (size_t i = 0; i < passed.size(); ++i) ASSERT_NEAR(passed[i], plain[i], 1e-4f) << i;
    const auto gated = scoresWith(shut, nullptr);
    EXPECT_LT(Peak(gated), -1e5f);

    // A population without a detector, or a keyphrase model without a stage, cannot give it.
    std::vector<uint8_t> refused;
    EXPECT_NE(WithPhraseEvidence(znorm_.data(), keyphrase_.data(), 1.0f, refused), Ok);
    // The user model stored before is read as it was, and scores as it did.
    ASSERT_EQ(KWoVSetBinAttribute(2, znorm_.data()), 0);
    uint32_t alone = 0;
    ASSERT_EQ(KWoVInitSession(&alone), 0);
    open_.push_back(alone);
    ASSERT_EQ(KWoVSetModel(alone, before.data()), 0);
    const auto again = FeedAndCollect(alone, probe, 150);
    ASSERT_EQ(again.size(), plain.size());
    for (size_t i = 0; i < again.size(); ++i) ASSERT_NEAR(again[i], plain[i], 1e-4f) << i;
}

TEST_F(EngineEnrollment, CalibrationFollowsTheZNormPopulationInForce) {
    const auto first = EnrollThree(Open(false));
    const auto other = SerializeZNormPopulation(RandomZNorm(777, true), 1);
    ASSERT_EQ(KWoVSetBinAttribute(2, other.data()), 0);
    const auto withOther = EnrollThree(Open(false));
    ASSERT_EQ(KWoVSetBinAttribute(2, znorm_.data()), 0);
    const auto again = EnrollThree(Open(false));
    EXPECT_NE(withOther, first);  // impostor statistics of the other population
    EXPECT_EQ(again, first);      // and the same model again once the first is back
}

// The evidence a pack stores (made by kwov-evidence) gives the very model that computing it
// gives; evidence for another acoustic model is ignored; stored evidence is what is used.
TEST_F(EngineEnrollment, StoredImpostorEvidenceGivesTheSameUserModel) {
    const auto enrollWith = [&](const std::vector<uint8_t>& znorm) {
        EXPECT_EQ(KWoVSetBinAttribute(2, znorm.data()), 0);
        return EnrollThree(Open(false));
    };
    const std::vector<uint8_t> computed = enrollWith(znorm_);
    ASSERT_FALSE(computed.empty());

    std::vector<uint8_t> stored;
    ASSERT_EQ(WithImpostorEvidence(acoustic_.data(), znorm_.data(), stored), Ok);
    EXPECT_GT(stored.size(), znorm_.size());
    EXPECT_EQ(enrollWith(stored), computed);
    std::vector<uint8_t> again;  // stored once more, it replaces itself
    ASSERT_EQ(WithImpostorEvidence(acoustic_.data(), stored.data(), again), Ok);
    EXPECT_EQ(again, stored);

    const std::vector<uint8_t> otherAcoustic = SerializeAcousticModel(RandomAcoustic(909));
    std::vector<uint8_t> forOther;
    ASSERT_EQ(WithImpostorEvidence(otherAcoustic.data(), znorm_.data(), forOther), Ok);
    EXPECT_EQ(enrollWith(forOther), computed);

    // Evidence from other impostors of the same lengths, labelled for this acoustic model.
    ZNormPopulation population;
    ASSERT_EQ(ParseZNormPopulation(znorm_.data(), population), Ok);
    AcousticModel acoustic;
    ASSERT_EQ(ParseAcousticModel(acoustic_.data(), acoustic), Ok);
    population.evidence = ComputeEvidence(acoustic, RandomZNorm(910, true));
    population.evidenceAcousticCrc = acoustic.crc;
    population.evidenceDims = TrunkWidth(acoustic.trunk);
    EXPECT_NE(enrollWith(SerializeZNormPopulation(population, 1)), computed);
}

TEST_F(EngineEnrollment, ImpostorEvidenceThatDoesNotFitItsSegmentsIsRefused) {
    ZNormPopulation population;
    ASSERT_EQ(ParseZNormPopulation(znorm_.data(), population), Ok);
    AcousticModel acoustic;
    ASSERT_EQ(ParseAcousticModel(acoustic_.data(), acoustic), Ok);
    population.evidence = ComputeEvidence(acoustic, population);
    population.evidenceAcousticCrc = acoustic.crc;
    population.evidenceDims = TrunkWidth(acoustic.trunk);
    population.evidence.back().zDet.push_back(0.0f);
    population.evidence.back().unit.resize(population.evidence.back().unit.size() + population.evidenceDims);
    EXPECT_EQ(KWoVSetBinAttribute(2, SerializeZNormPopulation(population, 1).data()), 5);
    population.evidence.pop_back();
    EXPECT_EQ(KWoVSetBinAttribute(2, SerializeZNormPopulation(population, 1).data()), 5);
}

}  // namespace
}  // namespace Kwov::Fixtures
