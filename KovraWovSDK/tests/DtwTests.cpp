/*
 * Checks the streaming DTW and the decimation of embeddings on small made-up inputs. Two tests go
 * through BestCost, which turns dot products into one column of distances per input frame and
 * keeps the lowest cost reported at the template's end. Another compares each step with a plain
 * copy of the recurrence written out here, so a change to the rule has to be made in both places.
 */
#include <gtest/gtest.h>

#include <random>

#include "users/SubsequenceDtw.h"
#include "users/UserScorer.h"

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
        // For unit vectors this is 0 when they are equal, 1 at right angles and 2 when opposite.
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
    // Each frame comes twice. Starting on the second copy of the first and ending on the first
    // copy of the last takes 38 steps, 18 of them stays, for a mean of 1.8 / 38, about 0.047.
    for (const auto& v : templ) slow.insert(slow.end(), {v, v});
    for (size_t i = 0; i < templ.size(); i += 2) fast.push_back(templ[i]);
    // The loop stops at frame 18, so the last one is added for the path to end on. That makes nine
    // skips in 11 frames, a mean of 0.9 / 11, about 0.082.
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
    // The sixth frame gets there through 0, 2, 4, 6, 8, 9, at a mean of four penalties over six
    // steps, about 0.067.
    EXPECT_LT(dtw.Step(zeros.data()), SubsequenceDtw::kUnreached);
}

// The rule cell by cell as the header states it, with branches: the column update must give
// exactly these numbers (ties included, which coarse distances make frequent) for every length.
TEST(SubsequenceDtw, EveryStepIsExactlyThePlainRule) {
    constexpr float kPenalty = 0.5f;
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> step(0, 8);
    for (uint32_t length : {1u, 2u, 3u, 7u, 8u, 9u, 17u, 46u}) {
        SubsequenceDtw dtw(length, kPenalty);
        std::vector<float> cost(length, SubsequenceDtw::kUnreached), len(length, 1.0f);
        for (int t = 0; t < 60; ++t) {
            std::vector<float> d(length);
            // Multiples of 0.25 and a penalty of 0.5 add up exactly in float, so the test can ask
            // for equality.
            for (auto& x : d) x = float(step(rng)) * 0.25f;
            std::vector<float> nextCost(length), nextLen(length);
            nextCost[0] = d[0];
            nextLen[0] = 1.0f;
            for (uint32_t j = 1; j < length; ++j) {
                nextCost[j] = cost[j - 1] + d[j];
                nextLen[j] = len[j - 1] + 1.0f;
                float best = nextCost[j] / nextLen[j];
                const float stay = (cost[j] + kPenalty + d[j]) / (len[j] + 1.0f);
                // Means are compared, not sums, and strictly: a tie keeps the diagonal step first,
                // then the stay, over the skip.
                if (stay < best) {
                    best = stay;
                    nextCost[j] = cost[j] + kPenalty + d[j];
                    nextLen[j] = len[j] + 1.0f;
                }
                if (j >= 2 && (cost[j - 2] + kPenalty + d[j]) / (len[j - 2] + 1.0f) < best) {
                    nextCost[j] = cost[j - 2] + kPenalty + d[j];
                    nextLen[j] = len[j - 2] + 1.0f;
                }
            }
            // Replaced only after the whole column, as cells read j - 1 and j - 2 of the previous
            // frame.
            cost = nextCost;
            len = nextLen;
            const float want = cost[length - 1] == SubsequenceDtw::kUnreached ? SubsequenceDtw::kUnreached
                                                                              : cost[length - 1] / len[length - 1];
            ASSERT_EQ(dtw.Step(d.data()), want) << "length " << length << ", frame " << t;
        }
    }
}

TEST(DecimateEmbeddings, AveragesPairsAndDropsAnOddFrame) {
    // (1, 0) and (0, 1) average to (0.5, 0.5), which is scaled back to unit length, about 0.707
    // each; the third frame has no partner.
    std::vector<float> frames = {1, 0, 0, 1, 1, 0};  // three 2-d frames
    const auto out = DecimateEmbeddings(frames, 2);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(out[0], std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(out[1], std::sqrt(0.5f), 1e-6f);
}

}  // namespace
}  // namespace Kwov
