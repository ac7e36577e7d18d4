/*
 * Checks that running the network one frame at a time gives the numbers of a computation over the
 * whole sequence. Features pass through the trunk's layers, then through the head's convolution
 * and linear layer to one logit per frame. The reference is either DirectConv, written out in
 * double sums, or the Apply methods of Trunk and Head. Both classes carry past frames from one
 * Step to the next, so frames must be stepped in order and Reset must come before a new sequence.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <random>

#include "kernels/Kernels.h"
#include "detector/Network.h"
#include "detector/NetworkShape.h"
#include "TestModels.h"

namespace Kwov {
namespace {

using Sequence = std::vector<std::vector<float>>;  // [t][channel]

// The whole-sequence definition: y[t] = b + Σ_k W[:, :, k]·x[t-(K-1-k)·d], x[t<0] = 0.
Sequence DirectConv(const ConvLayerWeights& w, const Sequence& x) {
    Sequence y(x.size(), std::vector<float>(w.outChannels));
    for (size_t t = 0; t < x.size(); ++t)
        for (uint32_t o = 0; o < w.outChannels; ++o) {
            double acc = w.bias[o];
            for (uint32_t k = 0; k < w.kernel; ++k) {
                // The last tap reads the current frame and earlier taps reach back. With 3 taps,
                // dilation 4 and t = 5, they read frames -3, 1 and 5, and the first is skipped as
                // zero. The signed type matters, as an unsigned difference would wrap instead of
                // going negative.
                const long src = long(t) - long((w.kernel - 1 - k) * w.dilation);
                if (src < 0) continue;
                // Weights are ordered by output, then input, then tap, unlike the column order the
                // kernels take.
                for (uint32_t i = 0; i < w.inChannels; ++i)
                    acc += double(w.weights[(size_t(o) * w.inChannels + i) * w.kernel + k]) * x[size_t(src)][i];
            }
            float v = float(acc);
            if (w.flags & ConvRelu) v = std::max(v, 0.0f);
            // Added after ReLU, channel by channel, so a residual layer needs at least as many
            // input channels as outputs.
            if (w.flags & ConvResidual) v += x[t][o];
            y[t][o] = v;
        }
    return y;
}

// The seed fixes the features, so a failing frame can be reproduced.
Sequence RandomFeatures(size_t frames, uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> d(0.0f, 2.0f);
    Sequence x(frames, std::vector<float>(Shape::kFeatures));
    for (auto& f : x)
        for (auto& v : f) v = d(rng);
    return x;
}

TEST(Network, StreamingTrunkAndHeadEqualTheDirectComputation) {
    // Longer than the 127-frame receptive field, so every ring buffer wraps.
    const Sequence x = RandomFeatures(300, 11);
    const AcousticModel acoustic = Fixtures::RandomAcoustic(12);
    const HeadWeights headWeights = Fixtures::RandomHead(13);

    // Each layer returns as many frames as it was given, so the outputs chain and h[t] lines up
    // with the trunk's Step for frame t.
    Sequence h = x;
    for (const auto& layer : acoustic.trunk.layers) h = DirectConv(layer, h);
    const Sequence g = DirectConv(headWeights.conv, h);

    Trunk trunk(acoustic.trunk);
    Head head(headWeights);
    for (size_t t = 0; t < x.size(); ++t) {
        const Eigen::VectorXf& e = trunk.Step(x[t].data());
        for (uint32_t c = 0; c < headWeights.linear.inputs; ++c)
            ASSERT_NEAR(e[c], h[t][c], 1e-3f * (1 + std::fabs(h[t][c])));
        // The linear layer has a single output: one bias plus a weighted sum over the channels of
        // the head's convolution.
        double logit = headWeights.linear.bias[0];
        for (uint32_t c = 0; c < headWeights.linear.inputs; ++c)
            logit += double(headWeights.linear.weights[c]) * g[t][c];
        ASSERT_NEAR(head.Step(e), logit, 1e-3 * (1 + std::fabs(logit))) << "frame " << t;
    }
}

// The 150 frames fill the trunk's whole history before Reset. The second trunk is built from the
// same seed, so it has equal weights and no past, and anything left over would show in the first
// frames compared.
TEST(Network, ResetForgetsThePast) {
    const Sequence x = RandomFeatures(150, 21);
    Trunk trunk(Fixtures::RandomAcoustic(22).trunk);
    for (const auto& f : x) trunk.Step(f.data());
    trunk.Reset();
    Trunk fresh(Fixtures::RandomAcoustic(22).trunk);
    for (size_t t = 0; t < 20; ++t) {
        const Eigen::VectorXf a = trunk.Step(x[t].data());
        const Eigen::VectorXf b = fresh.Step(x[t].data());
        ASSERT_TRUE(a.isApprox(b)) << t;
    }
}

}  // namespace
}  // namespace Kwov

namespace Kwov {
namespace {

struct ShapeCase {
    // Also the last part of the test's name, so it must be unique and hold only letters and
    // digits.
    const char* name;
    Fixtures::ModelShape shape;
};

// By name: the default printer would show the case's bytes, pointers included, so the test's
// full name would change from run to run.
void PrintTo(const ShapeCase& shapeCase, std::ostream* out) { *out << shapeCase.name; }

// Restores the kernel path the dispatcher chose, whatever a test switched to.
class NetworkShapes : public ::testing::TestWithParam<ShapeCase> {
protected:
    void TearDown() override { UseKernelPath(chosen_); }

private:
    KernelPath chosen_ = ActiveKernelPath();
};

// Stepping frame by frame (the hot kernel, on every path this processor has) gives the
// whole-sequence products' numbers, for any width and dilations; and the paths agree.
TEST_P(NetworkShapes, SteppingEqualsTheWholeSequenceOnEveryKernelPath) {
    const Fixtures::ModelShape& shape = GetParam().shape;
    const AcousticModel acoustic = Fixtures::RandomAcoustic(32, shape);
    const HeadWeights headWeights = Fixtures::RandomHead(33, shape);
    // Ends the test here if a case describes a network that doesn't fit together, before Trunk and
    // Head are built from it.
    ASSERT_TRUE(TrunkShapeValid(acoustic.trunk) && HeadShapeValid(headWeights) &&
                HeadFitsTrunk(headWeights, acoustic.trunk));
    // Longer than the receptive field, so every ring buffer wraps.
    const uint32_t reach = TrunkReach(acoustic.trunk) + HeadReach(headWeights);
    const Sequence x = RandomFeatures(reach + 80, 31);
    // One column per frame, the layout Apply takes and returns.
    Eigen::MatrixXf features(Shape::kFeatures, Eigen::Index(x.size()));
    for (size_t t = 0; t < x.size(); ++t)
        features.col(Eigen::Index(t)) = Eigen::Map<const Eigen::VectorXf>(x[t].data(), Shape::kFeatures);

    Trunk trunk(acoustic.trunk);
    Head head(headWeights);
    EXPECT_EQ(trunk.Reach(), TrunkReach(acoustic.trunk));
    const Eigen::MatrixXf all = trunk.Apply(features);
    ASSERT_EQ(all.rows(), Eigen::Index(shape.width));
    const Eigen::VectorXf logits = head.Apply(all);
    std::vector<std::vector<float>> stepped;
    for (const KernelPath path : {KernelPath::Baseline, KernelPath::Avx2Fma, KernelPath::Avx512}) {
        // A path the processor lacks is refused and skipped. Baseline comes first, so its logits
        // are the ones the others are compared with at the end.
        if (!UseKernelPath(path)) continue;
        // The previous path's run left its frames in both histories, and without these resets the
        // first frames would be computed from them.
        trunk.Reset();
        head.Reset();
        std::vector<float> pathLogits;
        for (size_t t = 0; t < x.size(); ++t) {
            const Eigen::VectorXf e = trunk.Step(x[t].data());
            // isApprox measures the difference against the length of the whole vector, so one
            // small channel may be further off relative to its own size.
            ASSERT_TRUE(e.isApprox(all.col(Eigen::Index(t)), 1e-4f)) << KernelPathName(path) << " frame " << t;
            pathLogits.push_back(head.Step(e));
            const float want = logits[Eigen::Index(t)];
            ASSERT_NEAR(pathLogits.back(), want, 1e-3f * (1 + std::fabs(want))) << KernelPathName(path) << " " << t;
        }
        stepped.push_back(std::move(pathLogits));
    }
    // Paths are held to each other ten times more tightly than to the whole-sequence result. With
    // only Baseline available there is nothing to compare.
    for (size_t p = 1; p < stepped.size(); ++p)
        for (size_t t = 0; t < x.size(); ++t)
            ASSERT_NEAR(stepped[p][t], stepped[0][t], 1e-4f * (1 + std::fabs(stepped[0][t]))) << "frame " << t;
}

// Empty braces keep ModelShape's default values. The lambda makes the case's name the suffix in
// place of an index, as in NetworkShapes' "Narrow20OneLayer".
INSTANTIATE_TEST_SUITE_P(
    Network, NetworkShapes,
    ::testing::Values(ShapeCase{"Default", {}}, ShapeCase{"Wide96SixLayers", {96, {1, 2, 4, 8, 16, 32}, 64}},
                      ShapeCase{"Narrow20OneLayer", {20, {1}, 3}},
                      ShapeCase{"EightLayersLongestField", {24, {1, 2, 4, 8, 16, 32, 64, 128}, 256}},
                      ShapeCase{"Widest", {256, {3, 1}, 7}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Kwov
