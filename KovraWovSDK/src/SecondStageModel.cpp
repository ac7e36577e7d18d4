/*
 * Checks that a second stage is consistent and works out how much audio it looks at. Validate
 * covers the head alone; the other functions relate the head to the embedding, and the embedding
 * to the front end.
 */
#include "SecondStageModel.h"

#include <algorithm>
#include <cmath>

namespace Kwov {
namespace {

bool Finite(const std::vector<float>& v) {
    return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}

}  // namespace

bool Validate(const SecondStageHead& h) {
    using namespace SecondStageBounds;
    // Comes first so that the size products below stay small; hidden times hidden is at most
    // 65536.
    if (h.window < 1 || h.window > kMaxWindow || h.hidden < 1 || h.hidden > kMaxHidden) return false;
    const size_t hidden = h.hidden;
    const bool sizes = h.conv.size() == hidden * kSpeechEmbeddingDims * h.window && h.convBias.size() == hidden &&
                       h.norm1Gain.size() == hidden && h.norm1Offset.size() == hidden &&
                       h.linear.size() == hidden * hidden && h.linearBias.size() == hidden &&
                       h.norm2Gain.size() == hidden && h.norm2Offset.size() == hidden && h.output.size() == hidden;
    const bool finite = Finite(h.conv) && Finite(h.convBias) && Finite(h.norm1Gain) && Finite(h.norm1Offset) &&
                        Finite(h.linear) && Finite(h.linearBias) && Finite(h.norm2Gain) && Finite(h.norm2Offset) &&
                        Finite(h.output) && std::isfinite(h.outputBias) && std::isfinite(h.mu) &&
                        std::isfinite(h.gate) && std::isfinite(h.closed);
    // Infinity is greater than zero, so finiteness has to be asked separately.
    return sizes && finite && std::isfinite(h.sigma) && h.sigma > 0.0f;
}

// Embeddings overlap: window 16, step 8 and inputFrames 76 give 15 times 8 plus 76, or 196 frames.
// The window must be at least 1, since 0 would wrap.
uint64_t WindowFrames(const SecondStageModel& m) {
    return uint64_t(m.head.window - 1) * m.embedding.step + m.embedding.inputFrames;
}

bool WindowInBounds(const SecondStageModel& m) {
    // Testing the window first keeps WindowFrames from wrapping. Those 196 frames with hop 160 and
    // a 512-point FFT span 160 times 195 plus 512, or 31712 samples.
    return m.head.window >= 1 && uint64_t(m.embedding.hop) * (WindowFrames(m) - 1) + m.embedding.fftSize <=
                                     SecondStageBounds::kMaxWindowSamples;
}

bool StepsBy(const SecondStageModel& m, uint32_t frontEndHop) { return m.embedding.hop == frontEndHop; }

}  // namespace Kwov
