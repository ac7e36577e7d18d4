#include <algorithm>
#include <cmath>

#include "ApiFixture.h"
#include "images/ChunkCodec.h"
#include "EmbeddingTestModels.h"
#include "images/ImageFrame.h"
#include "users/ImpostorEvidence.h"
#include "detector/NetworkShape.h"

namespace Kwov::Fixtures {
namespace {

class EngineEnrollment : public EngineFixture {
protected:
    // Enrols words 1, 2 and 3 and returns the model's bytes, or an empty vector when finalizing
    // gave no model. The checks are EXPECT because ASSERT needs a function that returns void, so a
    // failure here does not stop the calling test.
    std::vector<uint8_t> EnrollThree(uint32_t s) {
        EXPECT_EQ(KWoVStartEnrollment(s), 0);
        for (uint32_t seed : {1u, 2u, 3u}) EXPECT_EQ(Take(s, Word(seed)), 0);
        void* model = nullptr;
        EXPECT_EQ(KWoVFinalizeEnrollment(s, &model), 0);
        if (model == nullptr) return {};
        uint32_t size = 0;
        // The block states its own total size in 4 bytes at offset 8; memcpy reads them without
        // assuming alignment.
        std::memcpy(&size, static_cast<uint8_t*>(model) + 8, 4);
        return {static_cast<uint8_t*>(model), static_cast<uint8_t*>(model) + size};
    }

    // The list must hold at least one score, since an empty one would dereference its end.
    static float Peak(const std::vector<float>& scores) { return *std::max_element(scores.begin(), scores.end()); }

    // Scores of a session that holds nothing but this model, as the hardware runs a package.
    std::vector<float> ScoresAlone(const std::vector<uint8_t>& model, const std::vector<int16_t>& probe) {
        uint32_t alone = 0;
        EXPECT_EQ(KWoVInitSession(&alone), 0);
        open_.push_back(alone);
        EXPECT_EQ(KWoVSetModel(alone, model.data()), 0);
        return FeedAndCollect(alone, probe, 150);
    }

    static ::testing::AssertionResult SameScores(const std::vector<float>& got, const std::vector<float>& want) {
        if (got.size() != want.size())
            return ::testing::AssertionFailure() << got.size() << " scores, expected " << want.size();
        for (size_t i = 0; i < got.size(); ++i)
            if (std::abs(got[i] - want[i]) > 1e-4f)
                return ::testing::AssertionFailure() << "score " << i << ": " << got[i] << " against " << want[i];
        return ::testing::AssertionSuccess();
    }
};

// Walks the states in order: no enrolment, enrolment without an utterance, utterance open. In
// each, calls that belong to another state give 4. They also leave the state as it was, or the
// valid call that follows would not succeed.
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
    // Made without Open, so the session is added to the fixture's list by hand.
    open_.push_back(s);
    EXPECT_EQ(KWoVStartEnrollment(s), 6);
}

TEST_F(EngineEnrollment, UtteranceWithoutSpeechIsDroppedWithAFailure) {
    const uint32_t s = Open(false);
    ASSERT_EQ(KWoVStartEnrollment(s), 0);
    EXPECT_EQ(Take(s, Silence(16000)), 9);
    EXPECT_EQ(Take(s, Noise(16000, 0.0005, 4)), 9);
    void* model = nullptr;
    // The refused takes count for nothing, so finalizing fails as it does with no utterances. That
    // failure leaves the enrolment open: the next take is accepted, and one good take is enough to
    // finalize.
    EXPECT_EQ(KWoVFinalizeEnrollment(s, &model), 4);  // nothing usable was kept
    EXPECT_EQ(Take(s, Word(5)), 0);
    EXPECT_EQ(KWoVFinalizeEnrollment(s, &model), 0);
}

// Takes the detector does not hear the phrase in are refused; so is an enrolment that is
// mostly such takes, whatever passed by chance.
TEST_F(EngineEnrollment, TakesWithoutThePhraseAreRefused) {
    ZNormPopulation strict = RandomZNorm(102, true);
    // A threshold far out of reach, so the words other tests enrol with success fail here with 9.
    strict.detection.enrollMinScore = 1e6f;
    const auto image = SerializeZNormPopulation(strict, 1);
    ASSERT_EQ(KWoVSetBinAttribute(2, image.data()), 0);
    const uint32_t s = Open(false);
    ASSERT_EQ(KWoVStartEnrollment(s), 0);
    for (uint32_t seed : {1u, 2u, 3u}) EXPECT_EQ(Take(s, Word(seed)), 9);
    void* model = nullptr;
    EXPECT_NE(KWoVFinalizeEnrollment(s, &model), 0);
    EXPECT_EQ(model, nullptr);
    // The population was set for the engine rather than for this session, so the usual one is put
    // back.
    ASSERT_EQ(KWoVSetBinAttribute(2, znorm_.data()), 0);
}

TEST_F(EngineEnrollment, TakesBeyondTheConstraintFail) {
    ASSERT_EQ(KWoVSetAttribute(19, "maxTemplates=2"), 0);
    const uint32_t s = Open(false);
    ASSERT_EQ(KWoVStartEnrollment(s), 0);
    EXPECT_EQ(Take(s, Word(6)), 0);
    EXPECT_EQ(Take(s, Word(7)), 0);
    // The limit shows when the third take starts, before it is fed audio, and not at finalizing.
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
    // One template and one looScores entry for each of the three takes.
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
    // Another seed with the default shape: the widths agree, so a check of sizes alone could not
    // tell the two models apart.
    ASSERT_EQ(KWoVSetBinAttribute(1, SerializeAcousticModel(RandomAcoustic(555)).data()), 0);
    const uint32_t other = Open(false);
    EXPECT_EQ(KWoVSetModel(other, model.data()), 5);
    EXPECT_EQ(KWoVInit(s, 4), 5);
    // The refused KWoVInit must leave the session intact, so its package is compared byte for byte
    // with the one taken before the swap.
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

    ASSERT_TRUE(SameScores(ScoresAlone(package, probe), expected));
}

TEST_F(EngineEnrollment, EnrolledSoundScoresAboveOtherSounds) {
    const uint32_t s = Open(false);
    ASSERT_EQ(KWoVSetModel(s, EnrollThree(s).data()), 0);
    const auto quiet = [](uint32_t seed) { return Noise(3000, 0.001, seed); };
    // Word 31 is not one of the enrolled takes, so a high score means a similar sound and not the
    // same recording. Just the ranking is checked, with no absolute score, as the models' weights
    // are random.
    const float same = Peak(FeedAndCollect(s, Concat({quiet(30), Word(31), quiet(32)}), 150));
    const float higher = Peak(FeedAndCollect(s, Concat({quiet(33), Utterance(34, 420), quiet(35)}), 150));
    const float tone = Peak(FeedAndCollect(s, Concat({quiet(36), Tone(9600, 900, 0.2), quiet(37)}), 150));
    const float noise = Peak(FeedAndCollect(s, Noise(16000, 0.05, 38), 150));
    EXPECT_GT(same, higher);
    EXPECT_GT(same, tone);
    EXPECT_GT(same, noise);
}

// The population of the version before: the keyphrase model's SEMB and SSTG copied into it.
std::vector<uint8_t> WithCopiedStage(const std::vector<uint8_t>& znormImage, const std::vector<uint8_t>& keyphraseImage,
                                     float userPhraseMin) {
    ImageView key, view;
    EXPECT_EQ(ParseImage(keyphraseImage.data(), key), Ok);
    EXPECT_EQ(ParseImage(znormImage.data(), view), Ok);
    std::vector<uint8_t> image = WithChunk(view, Tags::kSpeechEmbedding, key.Chunk(Tags::kSpeechEmbedding));
    EXPECT_EQ(ParseImage(image.data(), view), Ok);
    image = WithChunk(view, Tags::kSecondStage, key.Chunk(Tags::kSecondStage));
    EXPECT_EQ(ParseImage(image.data(), view), Ok);
    ZNormPopulation z;
    EXPECT_EQ(ParseZNormPopulation(znormImage.data(), z), Ok);
    z.detection.userPhraseMin = userPhraseMin;
    return WithChunk(view, Tags::kDetection, EncodeDetection(z.detection));
}

// A population names the keyphrase model's second stage and a gate: user models made from it
// carry the stage the engine holds under that name (the keyphrase model set on a session before,
// as verification sets it) and fire only where the keyphrase score reaches the gate; with a gate
// every score passes, the scores are those of the model made without the stage. A population of
// the version before, which carries a copy, gives the very same models; one whose stage the
// engine does not hold gives a model without it. Models stored before score as ever.
TEST_F(EngineEnrollment, UserModelsRequireThePacksPhraseEvidenceThePopulationNames) {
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
    const auto enrolWith = [&](const std::vector<uint8_t>& znorm, std::vector<uint8_t>* package = nullptr) {
        EXPECT_EQ(KWoVSetBinAttribute(2, znorm.data()), 0);
        const uint32_t s = Open(false);
        const auto model = EnrollThree(s);
        EXPECT_EQ(KWoVSetModel(s, model.data()), 0);
        if (package != nullptr) *package = Package(s);
        return std::pair{model, FeedAndCollect(s, probe, 150)};
    };
    const auto hasStage = [](const std::vector<uint8_t>& image) {
        ImageView view;
        EXPECT_EQ(ParseImage(image.data(), view), Ok);
        return view.Has(Tags::kSpeechEmbedding) && view.Has(Tags::kSecondStage);
    };
    std::vector<uint8_t> before;
    const auto [plainModel, plain] = enrolWith(znorm_, &before);

    std::vector<uint8_t> open, shut;
    ASSERT_EQ(WithPhraseEvidence(znorm_.data(), keyphraseImage.data(), -1e6f, open), Ok);
    ASSERT_EQ(WithPhraseEvidence(znorm_.data(), keyphraseImage.data(), 1e6f, shut), Ok);
    const std::vector<uint8_t> copiedOpen = WithCopiedStage(znorm_, keyphraseImage, -1e6f);
    const std::vector<uint8_t> copiedShut = WithCopiedStage(znorm_, keyphraseImage, 1e6f);
    ZNormPopulation named;
    ASSERT_EQ(ParseZNormPopulation(open.data(), named), Ok);
    EXPECT_FALSE(hasStage(open));
    EXPECT_EQ(named.second, nullptr);
    EXPECT_NE(named.secondSource, 0u);
    EXPECT_LT(open.size() + 1000, copiedOpen.size());
    // Named again (from either kind), the population is the same bytes.
    std::vector<uint8_t> renamed;
    ASSERT_EQ(WithPhraseEvidence(copiedShut.data(), keyphraseImage.data(), -1e6f, renamed), Ok);
    EXPECT_EQ(renamed, open);

    // No session has been given this keyphrase model yet: the model is made without its stage.
    std::vector<uint8_t> unknown;
    const auto [unknownModel, unknownScores] = enrolWith(shut, &unknown);
    EXPECT_FALSE(hasStage(unknownModel) || hasStage(unknown));
    ASSERT_TRUE(SameScores(unknownScores, plain));

    // Verification sets the keyphrase model on a session of its own.
    ASSERT_EQ(KWoVSetModel(Open(false), keyphraseImage.data()), 0);
    std::vector<uint8_t> package;
    const auto [openModel, passed] = enrolWith(open, &package);
    EXPECT_TRUE(hasStage(openModel) && hasStage(package));
    LpePackage parsed;
    ASSERT_EQ(ParseLpePackage(package.data(), parsed), Ok);
    EXPECT_EQ(parsed.second->identity, named.secondSource);  // re-encoded as the keyphrase model stores it
    ASSERT_TRUE(SameScores(passed, plain));
    const auto [shutModel, gated] = enrolWith(shut);
    EXPECT_LT(Peak(gated), -1e5f);
    EXPECT_EQ(enrolWith(copiedOpen).first, openModel);
    EXPECT_EQ(enrolWith(copiedShut).first, shutModel);

    // A population without a detector, or a keyphrase model without a stage, cannot name one.
    std::vector<uint8_t> refused;
    EXPECT_NE(WithPhraseEvidence(znorm_.data(), keyphrase_.data(), 1.0f, refused), Ok);
    // The user model stored before is read as it was, and scores as it did.
    ASSERT_EQ(KWoVSetBinAttribute(2, znorm_.data()), 0);
    ASSERT_TRUE(SameScores(ScoresAlone(before, probe), plain));
}

// A population with a speaker distance makes user models that carry their takes' voice and fire
// only where the stream's voice lies within it: with a distance nothing reaches, the scores are
// those of the model made without it; with one every voice exceeds, none comes near a threshold.
TEST_F(EngineEnrollment, UserModelsKnowTheirSpeakerWhenThePopulationSetsADistance) {
    const auto probe = Concat({Noise(3000, 0.001, 20), Word(21), Noise(3000, 0.001, 22)});
    const auto enrolWith = [&](const std::vector<uint8_t>& znorm, std::vector<uint8_t>* package = nullptr) {
        EXPECT_EQ(KWoVSetBinAttribute(2, znorm.data()), 0);
        const uint32_t s = Open(false);
        const auto model = EnrollThree(s);
        EXPECT_EQ(KWoVSetModel(s, model.data()), 0);
        if (package != nullptr) *package = Package(s);
        return std::pair{model, FeedAndCollect(s, probe, 150)};
    };
    const auto [plainModel, plain] = enrolWith(znorm_);
    std::vector<uint8_t> wide, narrow, refused;
    ASSERT_EQ(WithSpeakerCheck(znorm_.data(), 1e6f, wide), Ok);
    ASSERT_EQ(WithSpeakerCheck(znorm_.data(), 1e-3f, narrow), Ok);
    EXPECT_NE(WithSpeakerCheck(znorm_.data(), 0.0f, refused), Ok);

    std::vector<uint8_t> package;
    const auto [wideModel, wideScores] = enrolWith(wide, &package);
    for (const std::vector<uint8_t>* image : {&wideModel, static_cast<const std::vector<uint8_t>*>(&package)}) {
        ImageView view;
        ASSERT_EQ(ParseImage(image->data(), view), Ok);
        EXPECT_TRUE(view.Has(Tags::kSpeaker));
    }
    ImageView plainView;
    ASSERT_EQ(ParseImage(plainModel.data(), plainView), Ok);
    EXPECT_FALSE(plainView.Has(Tags::kSpeaker));
    ASSERT_TRUE(SameScores(wideScores, plain));
    EXPECT_LT(Peak(enrolWith(narrow).second), 0.0f);
    EXPECT_GT(Peak(plain), 0.0f);
    // The scales the population stores are those enrolment computes without them.
    ImageView wideView;
    ASSERT_EQ(ParseImage(wide.data(), wideView), Ok);
    ASSERT_TRUE(wideView.Has(Tags::kSpeakerScales));
    EXPECT_EQ(enrolWith(WithoutChunk(wideView, Tags::kSpeakerScales)).first, wideModel);
    // Cleared, the check and its scales are gone, and the models are those made without it.
    std::vector<uint8_t> cleared;
    ASSERT_EQ(WithSpeakerCheck(wide.data(), DetectionConfig::kNoSpeakerCheck, cleared), Ok);
    ImageView clearedView;
    ASSERT_EQ(ParseImage(cleared.data(), clearedView), Ok);
    EXPECT_FALSE(clearedView.Has(Tags::kSpeakerScales));
    EXPECT_EQ(enrolWith(cleared).first, plainModel);

    // The package runs alone with the check, as the hardware runs it.
    ASSERT_TRUE(SameScores(ScoresAlone(package, probe), plain));
    ASSERT_EQ(KWoVSetBinAttribute(2, znorm_.data()), 0);
}

TEST_F(EngineEnrollment, CalibrationFollowsTheZNormPopulationInForce) {
    const auto first = EnrollThree(Open(false));
    const auto other = SerializeZNormPopulation(RandomZNorm(777, true), 1);
    ASSERT_EQ(KWoVSetBinAttribute(2, other.data()), 0);
    const auto withOther = EnrollThree(Open(false));
    ASSERT_EQ(KWoVSetBinAttribute(2, znorm_.data()), 0);
    // Enrolling under the first population again shows that the result is repeatable; without
    // that, the difference from withOther could come from chance.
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
    // Without this check, failed enrolments would compare equal as empty vectors and the test
    // would pass.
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
    // The label names another acoustic model, so this evidence must have no effect, and the engine
    // arrives at the same bytes as without it.
    EXPECT_EQ(enrollWith(forOther), computed);

    // Evidence from other impostors of the same lengths, labelled for this acoustic model.
    ZNormPopulation population;
    ASSERT_EQ(ParseZNormPopulation(znorm_.data(), population), Ok);
    AcousticModel acoustic;
    ASSERT_EQ(ParseAcousticModel(acoustic_.data(), acoustic), Ok);
    // The equalities above would also hold if stored evidence were ignored altogether. Evidence of
    // other impostors under the matching checksum has to change the model, which shows that the
    // stored values are the ones used.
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
    // The last sequence grows by one frame in both arrays, one zDet value and evidenceDims floats
    // in unit. The two still agree with each other, so the mismatch lies in its length against its
    // impostor segment.
    population.evidence.back().zDet.push_back(0.0f);
    population.evidence.back().unit.resize(population.evidence.back().unit.size() + population.evidenceDims);
    EXPECT_EQ(KWoVSetBinAttribute(2, SerializeZNormPopulation(population, 1).data()), 5);
    // Without the overlong sequence the others fit again, but there is now one fewer than there
    // are segments, which must be refused too.
    population.evidence.pop_back();
    EXPECT_EQ(KWoVSetBinAttribute(2, SerializeZNormPopulation(population, 1).data()), 5);
}

}  // namespace
}  // namespace Kwov::Fixtures
