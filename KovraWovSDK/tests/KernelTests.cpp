/*
 * Checks that the Baseline, AVX2 and AVX-512 builds of the convolution kernels compute the same
 * thing. The first tests call the builds directly by namespace, comparing them with plain double
 * sums or, for AVX-512 against AVX2, bit for bit. The later ones select a path with UseKernelPath,
 * which stays in force after a test body ends, so the fixture notes the path beforehand and puts
 * it back. One of them runs a whole Session once per path over the same audio and compares the
 * scores, and the last checks what a refused switch leaves active.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <memory>
#include <random>

#include "kernels/Kernels.h"
#include "api/Session.h"
#include "TestModels.h"
#include "kernels/KernelBuilds.h"

namespace Kwov {
namespace {

// Restores the path the dispatcher chose, whatever a test switched to.
class KernelPaths : public ::testing::Test {
protected:
    // GoogleTest runs this even when an ASSERT has ended the test body early, so a failing test
    // cannot leave its path to the next one.
    void TearDown() override { UseKernelPath(chosen_); }
    static bool HaveAvx2Fma() { return KernelPathSupported(KernelPath::Avx2Fma); }
    static bool HaveAvx512() { return KernelPathSupported(KernelPath::Avx512); }

private:
    // Read while the fixture object is built, which happens anew for each test and before its body
    // can switch anything.
    KernelPath chosen_ = ActiveKernelPath();
};

using ConvFrameFn = void (*)(const float*, const FrameInputs&, const float*, float*, uint32_t);
using ConvColumnsFn = void (*)(const float*, const float*, const float*, float*, uint32_t, uint32_t, uint32_t);

// Weights are stored column by column: input j's weight for output o is w[j * rows + o], and j
// counts through the segments as if they were joined. With 3 segments of 17, input 20 is element 3
// of segment 1.
TEST_F(KernelPaths, EveryBuildOfTheConvolutionFrameMatchesADoubleReference) {
    // Baseline needs no check, but a build using instructions the processor lacks would crash when
    // called, so the other two join only where supported.
    std::vector<ConvFrameFn> builds{&Kernels::Baseline::ConvFrame};
    if (HaveAvx2Fma()) builds.push_back(&Kernels::Avx2Fma::ConvFrame);
    if (HaveAvx512()) builds.push_back(&Kernels::Avx512::ConvFrame);
    std::mt19937 rng(5);
    std::normal_distribution<float> d(0.0f, 1.0f);
    // Every row-block size and remainder, one to three input segments, and the network's own
    // shapes (three taps of 40 or 64 channels, 64 rows); with and without ReLU and residual.
    struct Shape {
        uint32_t rows, count, length;
        bool relu, residual;
    };
    const Shape shapes[] = {{1, 1, 1, false, false},  {7, 1, 3, true, false},    {8, 2, 1, false, true},
                            {9, 1, 5, true, true},    {33, 3, 17, false, false}, {64, 3, 40, true, false},
                            {64, 3, 64, true, true},  {65, 3, 64, false, true},  {100, 1, 7, true, false},
                            {130, 2, 32, true, true}, {64, 1, 192, false, false}};
    for (const Shape& shape : shapes) {
        const uint32_t rows = shape.rows, cols = shape.count * shape.length;
        std::vector<float> w(size_t(rows) * cols), bias(rows), residual(rows);
        std::vector<std::vector<float>> segments(shape.count, std::vector<float>(shape.length));
        std::vector<const float*> pointers;
        // The addresses stay good because the segments are later filled in place and never
        // resized.
        for (auto& segment : segments) pointers.push_back(segment.data());
        for (auto* v : {&w, &bias, &residual})
            for (auto& e : *v) e = d(rng);
        for (auto& segment : segments)
            for (auto& e : segment) e = d(rng);
        // FrameInputs carries bare pointers, so the vectors behind them must outlive the calls
        // below. A null residual means that none is added.
        const FrameInputs inputs{pointers.data(), shape.count, shape.length, shape.relu,
                                 shape.residual ? residual.data() : nullptr};
        for (ConvFrameFn convFrame : builds) {
            // One element more than the kernel may write, with a known value in it, so that a
            // store running past the last row shows up below.
            std::vector<float> y(rows + 1, 123.0f);
            convFrame(w.data(), inputs, bias.data(), y.data(), rows);
            for (uint32_t o = 0; o < rows; ++o) {
                double want = bias[o];
                for (uint32_t j = 0; j < cols; ++j)
                    want += double(w[size_t(j) * rows + o]) * segments[j / shape.length][j % shape.length];
                // ReLU comes before the residual: a sum of -2 with a residual of 0.5 gives 0.5,
                // where the other order would give 0.
                if (shape.relu) want = std::max(want, 0.0);
                if (shape.residual) want += residual[o];
                // The allowance grows with the number of products summed, since each may add
                // rounding error: 3 segments of 40 allow about 0.0012 for a result near zero.
                ASSERT_NEAR(y[o], want, 1e-5 * (cols + std::fabs(want))) << rows << "x" << cols << " row " << o;
            }
            EXPECT_EQ(y[rows], 123.0f) << "wrote past the output";
        }
    }
}

// Here n input columns are multiplied in one call. Column j of x starts at j * depth and its
// results at j * rows in y, with the weights again column by column. For 13 rows, depth 20 and 9
// columns, output 2 of column 3 is y[41], computed from x[60] to x[79].
TEST_F(KernelPaths, EveryBuildOfTheColumnProductMatchesADoubleReference) {
    std::vector<ConvColumnsFn> builds{&Kernels::Baseline::ConvColumns};
    if (HaveAvx2Fma()) builds.push_back(&Kernels::Avx2Fma::ConvColumns);
    if (HaveAvx512()) builds.push_back(&Kernels::Avx512::ConvColumns);
    std::mt19937 rng(6);
    std::normal_distribution<float> d(0.0f, 1.0f);
    // Rows in whole tiles, single registers and single rows of either build; column counts in
    // and beside tiles of four; the embedding's own (24 rows over 3 x 3 taps, 96 over 3 x 96).
    struct Shape {
        uint32_t rows, depth, n;
    };
    const Shape shapes[] = {{1, 1, 1},     {2, 9, 3},    {5, 7, 4},    {8, 3, 5},     {13, 20, 9},
                            {24, 9, 64},   {27, 216, 7}, {48, 72, 64}, {96, 288, 33}, {100, 5, 2},
                            {72, 144, 15}, {40, 11, 8},  {57, 6, 13}};
    for (const Shape& shape : shapes) {
        std::vector<float> w(size_t(shape.rows) * shape.depth), x(size_t(shape.depth) * shape.n), bias(shape.rows);
        for (auto* v : {&w, &x, &bias})
            for (auto& e : *v) e = d(rng);
        for (ConvColumnsFn convColumns : builds) {
            const size_t values = size_t(shape.rows) * shape.n;
            // The extra last element catches writes past the end, which a kernel working in blocks
            // could make when rows or columns don't fill a block.
            std::vector<float> y(values + 1, 123.0f);
            convColumns(w.data(), x.data(), bias.data(), y.data(), shape.rows, shape.depth, shape.n);
            for (uint32_t j = 0; j < shape.n; ++j)
                for (uint32_t o = 0; o < shape.rows; ++o) {
                    // Every column starts from the same bias, which is indexed by row only.
                    double want = bias[o];
                    for (uint32_t k = 0; k < shape.depth; ++k)
                        want += double(w[size_t(k) * shape.rows + o]) * x[size_t(j) * shape.depth + k];
                    ASSERT_NEAR(y[size_t(j) * shape.rows + o], want, 1e-5 * (shape.depth + std::fabs(want)))
                        << shape.rows << "x" << shape.depth << "x" << shape.n << " at " << o << ", " << j;
                }
            EXPECT_EQ(y[values], 123.0f) << "wrote past the output";
        }
    }
}

// AVX-512 computes each output with the very multiply-adds of AVX2 in the same order, only more
// of them at once, so the processor's choice between the two never moves a score.
TEST_F(KernelPaths, TheAvx512BuildGivesTheAvx2BuildsBits) {
    // Only AVX-512 is asked about, though the AVX2 build is called too: the last test of this
    // fixture checks that the first never comes without the second.
    if (!HaveAvx512()) GTEST_SKIP() << "this processor has no AVX-512";
    std::mt19937 rng(8);
    std::normal_distribution<float> d(0.0f, 1.0f);
    // Successive calls continue the same generator, so weights, inputs and biases differ from one
    // another. Every seventh value is then replaced by a zero: +0 at index 0, -0 at 7, +0 at 14.
    auto random = [&](size_t n) {
        std::vector<float> v(n);
        for (auto& e : v) e = d(rng);
        // Exact zeros of either sign too, as activations and padding give them.
        for (size_t i = 0; i < n; i += 7) v[i] = i % 2 ? -0.0f : 0.0f;
        return v;
    };
    // Comparing bytes is stricter than comparing floats: +0 and -0 are equal as floats but differ
    // here, so a build that changes the sign of a zero fails.
    auto sameBits = [](const std::vector<float>& a, const std::vector<float>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
    };
    // Rows in and beside 16- and 8-float registers, columns in and beside tiles of eight and four.
    for (const auto [rows, depth, n] : {std::array<uint32_t, 3>{24, 9, 64},
                                        {24, 72, 13},
                                        {48, 144, 8},
                                        {72, 216, 7},
                                        {96, 288, 33},
                                        {96, 288, 1},
                                        {13, 20, 9},
                                        {40, 5, 12}}) {
        const auto w = random(size_t(rows) * depth), x = random(size_t(depth) * n), bias = random(rows);
        std::vector<float> wide(size_t(rows) * n), wider(wide.size());
        Kernels::Avx2Fma::ConvColumns(w.data(), x.data(), bias.data(), wide.data(), rows, depth, n);
        Kernels::Avx512::ConvColumns(w.data(), x.data(), bias.data(), wider.data(), rows, depth, n);
        EXPECT_TRUE(sameBits(wide, wider)) << "columns " << rows << "x" << depth << "x" << n;
    }
    // The relu flag also switches the residual, so each shape runs once with neither and once with
    // both.
    for (const auto [rows, count, length] :
         {std::array<uint32_t, 3>{64, 3, 40}, {64, 3, 64}, {40, 3, 64}, {130, 2, 32}, {24, 1, 1536}, {9, 1, 5}})
        for (const bool relu : {false, true}) {
            const auto w = random(size_t(rows) * count * length), bias = random(rows), residual = random(rows);
            std::vector<std::vector<float>> segments;
            std::vector<const float*> pointers;
            for (uint32_t s = 0; s < count; ++s) segments.push_back(random(length));
            for (const auto& segment : segments) pointers.push_back(segment.data());
            const FrameInputs in{pointers.data(), count, length, relu, relu ? residual.data() : nullptr};
            std::vector<float> wide(rows), wider(rows);
            Kernels::Avx2Fma::ConvFrame(w.data(), in, bias.data(), wide.data(), rows);
            Kernels::Avx512::ConvFrame(w.data(), in, bias.data(), wider.data(), rows);
            EXPECT_TRUE(sameBits(wide, wider)) << "frame " << rows << "x" << count << "x" << length;
        }
}

// Runs one complete session on the given path and returns its scores in order. The models come
// from fixed seeds, so two calls differ only in the path. The path stays switched on return, and
// the fixture restores it. EXPECT is used throughout because ASSERT can't be used in a function
// that returns a value.
std::vector<float> ScoresOf(KernelPath path, const std::vector<int16_t>& audio) {
    EXPECT_TRUE(UseKernelPath(path));
    auto acoustic = std::make_shared<const AcousticModel>(Fixtures::RandomAcoustic(71));
    auto znorm = std::make_shared<const ZNormPopulation>(Fixtures::RandomZNorm(72, true));
    const std::vector<uint8_t> keyphrase = SerializeKeyphraseModel(Fixtures::RandomKeyphrase(73));
    Session session;
    // Init is called twice on one session, and the second call must succeed as well.
    EXPECT_EQ(session.Init(2, acoustic, znorm), Ok);
    EXPECT_EQ(session.Init(4, acoustic, znorm), Ok);
    EXPECT_EQ(session.SetModel(keyphrase.data()), Ok);
    std::vector<float> all, buffer(Session::kMaxPendingScores);
    // n goes in as the room in the buffer and comes back as the number of scores written; a call
    // that isn't Ok adds nothing.
    auto take = [&] {
        uint32_t n = uint32_t(buffer.size());
        if (session.GetScores(buffer.data(), &n) == Ok) all.insert(all.end(), buffer.begin(), buffer.begin() + n);
    };
    // Audio goes in by pieces of 150 samples with the scores collected after each, and the last
    // piece may be shorter: 1000 samples make six full pieces and one of 100.
    for (size_t at = 0; at < audio.size(); at += 150) {
        session.Feed(audio.data() + at, uint32_t(std::min<size_t>(150, audio.size() - at)));
        take();
    }
    while (session.Flush() == Ok) take();
    return all;
}

// Scores may differ in the last bits (FMA rounds once, the order of the sums differs); 1e-4 of
// a score's size is far below any threshold's resolution (1/256), and detections are the same.
TEST_F(KernelPaths, BothPathsGiveTheSameScoresAndDetections) {
    if (!HaveAvx2Fma()) GTEST_SKIP() << "this processor has no AVX2 with FMA";
    const auto audio = Fixtures::Concat({Fixtures::Noise(8000, 0.01, 74), Fixtures::Utterance(75, 180),
                                         Fixtures::Noise(8000, 0.01, 76), Fixtures::Utterance(77, 240),
                                         Fixtures::Noise(4000, 0.01, 78)});
    const std::vector<float> baseline = ScoresOf(KernelPath::Baseline, audio);
    const std::vector<float> wide = ScoresOf(KernelPath::Avx2Fma, audio);
    // Equal lengths must be certain before the loops index both vectors. The minimum of 200 keeps
    // the test from passing on hardly any scores.
    ASSERT_EQ(baseline.size(), wide.size());
    ASSERT_GT(baseline.size(), 200u);
    for (size_t t = 0; t < baseline.size(); ++t)
        ASSERT_NEAR(wide[t], baseline[t], 1e-4f * (1.0f + std::fabs(baseline[t]))) << "frame " << t;
    // A threshold through the busiest part of the score range: the same frames lie above it.
    std::vector<float> sorted = baseline;
    std::sort(sorted.begin(), sorted.end());
    // Nine tenths of the way up the sorted scores: of 250 it takes index 225, leaving 24 places
    // above it.
    const float threshold = sorted[sorted.size() * 9 / 10];
    for (size_t t = 0; t < baseline.size(); ++t) {
        // Scores this close to the threshold may fall on either side through rounding alone, so
        // they are left out. The threshold is itself one of the baseline scores, so at least that
        // frame is skipped.
        if (std::fabs(baseline[t] - threshold) > 1e-3f) {
            EXPECT_EQ(wide[t] > threshold, baseline[t] > threshold) << "frame " << t;
        }
    }
}

// UseKernelPath must return true exactly when the path is supported, and a refusal must leave the
// path active before it in place.
TEST_F(KernelPaths, APathTheProcessorLacksIsRefused) {
    EXPECT_TRUE(UseKernelPath(KernelPath::Baseline));
    EXPECT_EQ(ActiveKernelPath(), KernelPath::Baseline);
    EXPECT_EQ(UseKernelPath(KernelPath::Avx2Fma), HaveAvx2Fma());
    EXPECT_EQ(ActiveKernelPath(), HaveAvx2Fma() ? KernelPath::Avx2Fma : KernelPath::Baseline);
    // Back to Baseline first: otherwise, with AVX2 present but AVX-512 missing, the refused switch
    // would leave AVX2 active and the check below would fail.
    EXPECT_TRUE(UseKernelPath(KernelPath::Baseline));
    EXPECT_EQ(UseKernelPath(KernelPath::Avx512), HaveAvx512());
    EXPECT_EQ(ActiveKernelPath(), HaveAvx512() ? KernelPath::Avx512 : KernelPath::Baseline);
    // AVX-512 is only offered beside AVX2 with FMA.
    EXPECT_TRUE(!HaveAvx512() || HaveAvx2Fma());
}

}  // namespace
}  // namespace Kwov
