/*
 * Checks Validate from both sides: well-formed random models pass and damaged ones are refused.
 * The damages are small functions in a table, each applied to a freshly made copy of the same
 * small model. They cover layer shapes, the chain from input to output, non-finite values and the
 * window, hop and mel matrix.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "embedding/EmbeddingModel.h"
#include "EmbeddingTestModels.h"

namespace Kwov {
namespace {

using Kind = EmbeddingLayerKind;

const Fixtures::EmbeddingShape kSmall = Fixtures::SmallEmbeddingShape();

// These indexes, like the literal ones in the table, fit the layer order of kSmall: convs at 0 and
// 3, a pool at 2, a clamp at 4. Reordering that shape would make the damages hit other layers.
EmbeddingLayer& FirstConv(EmbeddingModel& m) { return m.layers[0]; }
EmbeddingLayer& LastConv(EmbeddingModel& m) { return m.layers[3]; }

// A conv's weights resized to what its declared shape needs, so only the shape is wrong.
void Refit(EmbeddingLayer& c) {
    // Huge channel counts must not come through here: 1u << 31 of them would need 8 GiB for the
    // bias alone, so that row leaves the weights as they were.
    c.weights.assign(size_t(c.outChannels) * c.inChannels * c.kernelFrames * c.kernelBands, 0.1f);
    c.bias.assign(c.outChannels, 0.0f);
}

TEST(EmbeddingModel, ValidateAcceptsWellFormedModels) {
    EXPECT_TRUE(Validate(Fixtures::RandomEmbeddingModel(1, kSmall)));
    EXPECT_TRUE(Validate(Fixtures::RandomEmbeddingModel(2)));
}

TEST(EmbeddingModel, ValidateRefusesDamagedModels) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        std::function<void(EmbeddingModel&)> damage;
    } cases[] = {
        {"a weight missing", [](EmbeddingModel& m) { FirstConv(m).weights.pop_back(); }},
        {"a bias too many", [](EmbeddingModel& m) { LastConv(m).bias.push_back(0.0f); }},
        {"weights on a pool", [](EmbeddingModel& m) { m.layers[2].weights = {1.0f}; }},
        {"input channels that do not chain",
         [](EmbeddingModel& m) {
             // Refit gives the weights three input channels too, so their count agrees and the
             // mismatch with the layer before is what remains.
             LastConv(m).inChannels = 3;
             Refit(LastConv(m));
         }},
        {"first conv not on one channel",
         [](EmbeddingModel& m) {
             FirstConv(m).inChannels = 2;
             Refit(FirstConv(m));
         }},
        {"kernel larger than its padded input",
         [](EmbeddingModel& m) {
             LastConv(m).kernelFrames = 3;
             Refit(LastConv(m));
         }},
        {"pool window larger than its input", [](EmbeddingModel& m) { m.layers[2].kernelBands = 6; }},
        {"zero-sized kernel",
         [](EmbeddingModel& m) {
             // The refitted weights are empty, which matches a kernel of no bands, so a check of
             // their count alone would not notice.
             FirstConv(m).kernelBands = 0;
             Refit(FirstConv(m));
         }},
        {"output not 1 x 1", [](EmbeddingModel& m) { m.layers[2].kernelFrames = 1; }},
        {"output not 96 values",
         [](EmbeddingModel& m) {
             LastConv(m).outChannels = kSpeechEmbeddingDims - 1;
             Refit(LastConv(m));
         }},
        {"channels beyond bounds", [](EmbeddingModel& m) { FirstConv(m).outChannels = 1u << 31; }},
        {"unknown layer kind", [](EmbeddingModel& m) { m.layers[1].kind = Kind(7); }},
        {"no layers", [](EmbeddingModel& m) { m.layers.clear(); }},
        {"NaN weight", [nan](EmbeddingModel& m) { LastConv(m).weights[5] = nan; }},
        {"infinite bias", [inf](EmbeddingModel& m) { FirstConv(m).bias[1] = inf; }},
        {"infinite clamp floor", [inf](EmbeddingModel& m) { m.layers[4].parameter = -inf; }},
        {"NaN in the window", [nan](EmbeddingModel& m) { m.window[3] = nan; }},
        {"infinity in the mel matrix", [inf](EmbeddingModel& m) { m.melMatrix[7] = inf; }},
        {"mel matrix a value short", [](EmbeddingModel& m) { m.melMatrix.pop_back(); }},
        {"window not the DFT size", [](EmbeddingModel& m) { m.window.push_back(0.5f); }},
        {"odd DFT size",
         [](EmbeddingModel& m) {
             // The window is resized along with the DFT size, so that its length is not what gets
             // the model refused.
             m.fftSize = 9;
             m.window.resize(9, 0.5f);
         }},
        {"hop longer than a frame", [](EmbeddingModel& m) { m.hop = m.fftSize + 1; }},
        {"no hop", [](EmbeddingModel& m) { m.hop = 0; }},
    };
    // Without this, a baseline that was itself refused would make the rows below pass for nothing.
    ASSERT_TRUE(Validate(Fixtures::RandomEmbeddingModel(3, kSmall)));
    for (const auto& c : cases) {
        EmbeddingModel m = Fixtures::RandomEmbeddingModel(3, kSmall);
        c.damage(m);
        EXPECT_FALSE(Validate(m)) << c.name;
    }
}

}  // namespace
}  // namespace Kwov
