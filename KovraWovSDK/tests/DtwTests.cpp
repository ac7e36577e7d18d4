#include <gtest/gtest.h>

#include <random>

#include "SubsequenceDtw.h"
#include "UserScorer.h"

namespace Kwov {
namespace {

constexpr uint32_t kDims = 8;

std::vector<Eigen::VectorXf> RandomUnits(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> d;
    std::vector<Eigen::VectorXf> out;
    for (size_t i = 0; i < n; ++i) {
        Eigen::VectorXf v(kDims);
        for (auto& x : v) x = d(rng);
        out.push_back(UnitVector(v));
    }
    return out;
}

// Runs DTW over a sequence and returns the best cost seen at the template end.
float BestCost(const std::vector<Eigen::VectorXf>& templ, const std::vector<Eigen::VectorXf>& seq, float penalty) {
    SubsequenceDtw dtw(uint32_t(templ.size()), penalty);
    std::vector<float> d(templ.size());
    float best = SubsequenceDtw::kUnreached;
    for (const auto& x : seq) {
        for (size_t j = 0; j < templ.size(); ++j) d[j] = 1.0f - templ[j].dot(x);
        best = std::min(best, dtw.Step(d.data()));
    }
    return best;
}

TEST(SubsequenceDtw, FindsTheTemplateInsideALongerSequence) {
    const auto templ = RandomUnits(20, 1);
    auto seq = RandomUnits(30, 2);
    seq.insert(seq.begin() + 10, templ.begin(), templ.end());
    EXPECT_NEAR(BestCost(templ, seq, 0.1f), 0.0f, 1e-5f);
    EXPECT_GT(BestCost(templ, RandomUnits(50, 3), 0.1f), 0.5f);
}

TEST(SubsequenceDtw, ToleratesSlowerAndFasterSpeech) {
    const auto templ = RandomUnits(20, 4);
    std::vector<Eigen::VectorXf> slow, fast;
    for (const auto& v : templ) slow.insert(slow.end(), {v, v});
    for (size_t i = 0; i < templ.size(); i += 2) fast.push_back(templ[i]);
    fast.push_back(templ.back());
    const float unrelated = BestCost(templ, RandomUnits(40, 5), 0.1f);
    EXPECT_LT(BestCost(templ, slow, 0.1f), 0.1f);
    EXPECT_LT(BestCost(templ, fast, 0.1f), 0.1f);
    EXPECT_GT(unrelated, 3 * BestCost(templ, slow, 0.1f));
}

TEST(SubsequenceDtw, UnreachedUntilTheTemplateCanHaveEnded) {
    SubsequenceDtw dtw(10, 0.1f);
    std::vector<float> zeros(10, 0.0f);
    // Skipping at most one template frame per input frame, frame 9 needs six input frames.
    for (int t = 0; t < 5; ++t) EXPECT_EQ(dtw.Step(zeros.data()), SubsequenceDtw::kUnreached) << t;
    EXPECT_LT(dtw.Step(zeros.data()), SubsequenceDtw::kUnreached);
}

TEST(DecimateEmbeddings, AveragesPairsAndDropsAnOddFrame) {
    std::vector<float> frames = {1, 0, 0, 1, 1, 0};  // three 2-d frames
    const auto out = DecimateEmbeddings(frames, 2);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(out[0], std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(out[1], std::sqrt(0.5f), 1e-6f);
}

}  // namespace
}  // namespace Kwov
