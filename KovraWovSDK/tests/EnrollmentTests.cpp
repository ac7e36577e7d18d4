/*
 * Tests the two steps of enrolment on synthetic data: UtteranceCapture cuts a take's template and
 * its longer probe out of pushed feature frames, and EnrollmentTrainer turns takes and impostor
 * sequences into templates and a calibration. The capture tests run a random trunk over generated
 * features, while the trainer tests skip the network and make unit embeddings directly. Embeddings
 * lie flat, one frame after another, so sizes are divided by the width to count frames.
 */
#include <gtest/gtest.h>

#include <random>

#include "users/EnrollmentTrainer.h"
#include "TestModels.h"
#include "users/UserScorer.h"
#include "users/UtteranceCapture.h"

namespace Kwov {
namespace {

const uint32_t kDims = Fixtures::ModelShape{}.width;

// The features of frame t of a capture.
void CaptureFeatures(size_t t, std::vector<float>& f) {
    // Each call changes one value and keeps the rest from the frame before, so callers must start
    // at t = 0 and go up by one with the same vector. Frame 0 fills it with 0.5 and then sets
    // entry 0 to 0.
    if (t == 0) f.assign(Shape::kFeatures, 0.5f);
    f[t % Shape::kFeatures] = float(t % 7);
}

// A capture of `frames` feature frames with speech marked on [speechBegin, speechEnd).
UtteranceCapture Capture(size_t frames, size_t speechBegin, size_t speechEnd) {
    UtteranceCapture c;
    std::vector<float> f;
    for (size_t t = 0; t < frames; ++t) {
        CaptureFeatures(t, f);
        c.Push(f.data(), Shape::kFeatures, t >= speechBegin && t < speechEnd);
    }
    return c;
}

// In the first case speech on [50, 80) grows by 3 frames either side to [47, 83), a template of 36
// frames, and the probe adds 30 more on both sides, 96 in all. The limit applies after the
// margins: at 20 frames the template is [63, 83) and the probe [33, 113). In the last case the
// template starts at 7, so only 7 frames of context fit before it.
TEST(UtteranceCapture, TrimsToSpeechWithMarginsAndKeepsTheEndOfALongTake) {
    const Trunk trunk(Fixtures::RandomAcoustic(1).trunk);
    const struct {
        size_t frames, begin, end;
        uint32_t maxTemplateFrames;
        size_t templateFrames, probeFrames;
    } cases[] = {
        {200, 50, 80, 150, 83 - 47, 36 + 2 * 30},
        {200, 50, 80, 20, 20, 20 + 2 * 30},      // the last 20 frames of the stretch
        {200, 0, 200, 150, 150, 150 + 30},       // speech throughout: its end kept, no context after
        {60, 10, 20, 150, 23 - 7, 7 + 16 + 30},  // context cut at the start
    };
    for (const auto& c : cases) {
        EnrollmentTake take;
        ASSERT_EQ(Capture(c.frames, c.begin, c.end).Finish(c.maxTemplateFrames, trunk, nullptr, nullptr, take), Ok);
        EXPECT_EQ(take.trimmed.size() / kDims, c.templateFrames) << c.begin << ".." << c.end;
        EXPECT_EQ(take.probe.size() / kDims, c.probeFrames) << c.begin << ".." << c.end;
        EXPECT_EQ(take.probeZDet.size(), c.probeFrames);
    }
}

// The network runs from one trunk reach before the probe, so the probe's embeddings are those
// of the whole utterance, whatever the trunk's dilations.
TEST(UtteranceCapture, ProbeEmbeddingsAreThoseOfTheWholeUtterance) {
    const size_t frames = 400, begin = 250, end = 300;
    // The margin and context fit inside the 400 frames on both sides and the take stays below the
    // limit of 150, so nothing is cut and probe frame i is utterance frame probeBegin + i.
    const size_t probeBegin = begin - UtteranceCapture::kTrimMargin - UtteranceCapture::kProbeContext;
    Eigen::MatrixXf features(Shape::kFeatures, Eigen::Index(frames));
    std::vector<float> f;
    for (size_t t = 0; t < frames; ++t) {
        CaptureFeatures(t, f);
        features.col(Eigen::Index(t)) = Eigen::Map<const Eigen::VectorXf>(f.data(), Shape::kFeatures);
    }
    for (const Fixtures::ModelShape& shape :
         {Fixtures::ModelShape{}, Fixtures::ModelShape{96, {1, 2, 4, 8, 16, 32}, 64}}) {
        const Trunk trunk(Fixtures::RandomAcoustic(3, shape).trunk);
        const Eigen::MatrixXf all = trunk.Apply(features);
        EnrollmentTake take;
        ASSERT_EQ(Capture(frames, begin, end).Finish(150, trunk, nullptr, nullptr, take), Ok);
        ASSERT_EQ(take.dims, shape.width);
        ASSERT_EQ(take.probe.size(),
                  size_t(shape.width) *
                      (end - begin + 2 * (UtteranceCapture::kTrimMargin + UtteranceCapture::kProbeContext)));
        for (size_t i = 0; i < take.probe.size() / shape.width; ++i) {
            const Eigen::Map<const Eigen::VectorXf> got(take.probe.data() + i * shape.width, shape.width);
            // The probe holds unit vectors, so the trunk's raw output is normalized before
            // comparing.
            ASSERT_TRUE(got.isApprox(UnitVector(all.col(Eigen::Index(probeBegin + i))), 1e-5f))
                << shape.width << " probe frame " << i;
        }
    }
}

// Covers three ways to fail: frames without speech, no frames at all, and speech throughout but
// only 2 frames long.
TEST(UtteranceCapture, NoSpeechOrTooLittleFails) {
    const Trunk trunk(Fixtures::RandomAcoustic(2).trunk);
    EnrollmentTake take;
    EXPECT_EQ(Capture(100, 0, 0).Finish(150, trunk, nullptr, nullptr, take), EnrollmentFailed);
    EXPECT_EQ(UtteranceCapture().Finish(150, trunk, nullptr, nullptr, take), EnrollmentFailed);
    EXPECT_EQ(Capture(2, 0, 2).Finish(150, trunk, nullptr, nullptr, take), EnrollmentFailed);
}

// Unit vectors near a shared path (small noise), or random ones.
std::vector<float> Sequence(const std::vector<Eigen::VectorXf>& path, float noise, std::mt19937& rng) {
    std::normal_distribution<float> d(0.0f, noise);
    std::vector<float> out;
    for (const auto& p : path) {
        Eigen::VectorXf v = p;
        for (auto& x : v) x += d(rng);
        // Noise changes the length, so the vector is brought back to unit length.
        v = UnitVector(v);
        out.insert(out.end(), v.data(), v.data() + kDims);
    }
    return out;
}

// Independent normal coordinates give directions with no preference, so two separately drawn paths
// have nothing in common beyond chance.
std::vector<Eigen::VectorXf> RandomPath(size_t n, std::mt19937& rng) {
    std::normal_distribution<float> d;
    std::vector<Eigen::VectorXf> path;
    for (size_t i = 0; i < n; ++i) {
        Eigen::VectorXf v(kDims);
        for (auto& x : v) x = d(rng);
        path.push_back(UnitVector(v));
    }
    return path;
}

// The probe hides the phrase between two random stretches of 20 frames: a phrase of 40 gives a
// probe of 80. Template and probe get separate noise, so a take's template is not an exact copy of
// part of its own probe.
EnrollmentTake TakeAlong(const std::vector<Eigen::VectorXf>& phrase, std::mt19937& rng) {
    EnrollmentTake t;
    std::vector<Eigen::VectorXf> probePath = RandomPath(20, rng);
    probePath.insert(probePath.end(), phrase.begin(), phrase.end());
    const auto more = RandomPath(20, rng);
    probePath.insert(probePath.end(), more.begin(), more.end());
    t.trimmed = Sequence(phrase, 0.05f, rng);
    t.probe = Sequence(probePath, 0.05f, rng);
    t.probeZDet.assign(probePath.size(), 0.0f);
    return t;
}

TEST(EnrollmentTrainer, ConsistentTakesScoreHighAndAnOutlierIsDropped) {
    std::mt19937 rng(7);
    std::vector<EvidenceSequence> impostors;
    for (int i = 0; i < 20; ++i) {
        EvidenceSequence e;
        e.unit = Sequence(RandomPath(120, rng), 0.0f, rng);
        e.zDet.assign(120, 0.0f);
        impostors.push_back(std::move(e));
    }
    const auto phrase = RandomPath(40, rng);
    // The first three takes share the phrase; the fourth follows a path of its own and is the
    // outlier.
    std::vector<EnrollmentTake> takes = {TakeAlong(phrase, rng), TakeAlong(phrase, rng), TakeAlong(phrase, rng),
                                         TakeAlong(RandomPath(40, rng), rng)};
    EnrollmentTrainer trainer(impostors, false, kDims);
    TrainedUser user;
    ASSERT_EQ(trainer.Train(takes, user), Ok);
    EXPECT_EQ(user.keptTakes, (std::vector<uint32_t>{0, 1, 2}));
    // The dropped take keeps its score, at its index among the takes passed in, while the
    // templates hold just the three kept.
    ASSERT_EQ(user.calibration.looScores.size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_GT(user.calibration.looScores[size_t(i)], 3.0f) << i;
    EXPECT_LT(user.calibration.looScores[3], 0.0f);
    EXPECT_EQ(user.templates.templates.size(), 3u);
    EXPECT_EQ(user.calibration.detWeight, 0.0f);  // no detector head: template matching alone

    // Impostors land near 0 on the calibrated scale, a new take of the phrase far above.
    const float impostor = trainer.PeakScore(user.templates, user.calibration, impostors[0]);
    // Same phrase with new noise and new surroundings, so it matches none of the enrolled takes
    // exactly.
    const auto fresh = TakeAlong(phrase, rng);
    const float genuine = trainer.PeakScore(user.templates, user.calibration, {fresh.probe, fresh.probeZDet});
    EXPECT_LT(impostor, 3.0f);
    EXPECT_GT(genuine, impostor + 3.0f);
}

// An empty list of takes gives BadState, unlike a capture without usable speech, which gives
// EnrollmentFailed.
TEST(EnrollmentTrainer, NoTakesIsAnOrderError) {
    std::vector<EvidenceSequence> impostors(1);
    EnrollmentTrainer trainer(impostors, false, kDims);
    TrainedUser user;
    EXPECT_EQ(trainer.Train({}, user), BadState);
}

}  // namespace
}  // namespace Kwov
