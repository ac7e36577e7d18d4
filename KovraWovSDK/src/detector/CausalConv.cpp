/*
 * Runs a dilated convolution that looks only at present and past frames, either a frame at a time
 * or over a whole sequence. Step writes each input into a ring and hands the kernel pointers into
 * it, so no history is shifted. Apply leaves the ring alone and sums one matrix product per tap.
 * Both read the same reordered weights.
 */
#include "detector/CausalConv.h"

#include <algorithm>

#include "kernels/Kernels.h"

namespace Kwov {

CausalConv::CausalConv(const ConvLayerWeights& w)
    : in_(w.inChannels),
      out_(w.outChannels),
      kernel_(w.kernel),
      dilation_(w.dilation),
      relu_((w.flags & ConvRelu) != 0),
      residual_((w.flags & ConvResidual) != 0),
      weights_(size_t(w.outChannels) * w.kernel * w.inChannels),
      bias_(w.outChannels),
      history_(w.inChannels, (w.kernel - 1) * w.dilation + 1),
      taps_(w.kernel),
      output_(w.outChannels) {
    for (uint32_t o = 0; o < w.outChannels; ++o) bias_[o] = w.bias[o];
    // Written in storage order (a session builds its network anew): the reads stride instead.
    float* to = weights_.data();
    // From out, in, kernel order to column-major blocks by tap: the column for tap k and input i
    // is k * in + i.
    for (uint32_t k = 0; k < w.kernel; ++k)
        for (uint32_t i = 0; i < w.inChannels; ++i)
            for (uint32_t o = 0; o < w.outChannels; ++o)
                *to++ = w.weights[(size_t(o) * w.inChannels + i) * w.kernel + k];
    Reset();
}

CausalConv::WeightMatrix CausalConv::Weights() const {
    return WeightMatrix(weights_.data(), Eigen::Index(out_), Eigen::Index(kernel_ * in_));
}

void CausalConv::Reset() {
    // Zeros stand for the frames before the first, as Apply assumes.
    history_.setZero();
    newest_ = 0;
}

const Eigen::VectorXf& CausalConv::Step(const float* input) {
    const auto ring = static_cast<uint32_t>(history_.cols());
    newest_ = newest_ + 1 == ring ? 0 : newest_ + 1;
    float* const newest = history_.col(newest_).data();
    std::copy(input, input + in_, newest);
    // Tap k lies (K-1-k)·d frames back; the ring is one frame longer than the farthest tap.
    for (uint32_t k = 0; k < kernel_; ++k) {
        const uint32_t back = (kernel_ - 1 - k) * dilation_;
        // With kernel 3 and dilation 2 the ring has 5 slots; at newest_ 1 the taps lie 4, 2 and 0
        // back, in slots 2, 4 and 1.
        taps_[k] = history_.col(newest_ >= back ? newest_ - back : newest_ + ring - back).data();
    }
    const FrameInputs inputs{taps_.data(), kernel_, in_, relu_, residual_ ? newest : nullptr};
    ConvFrame(weights_.data(), inputs, bias_.data(), output_.data(), out_);
    return output_;
}

Eigen::MatrixXf CausalConv::Apply(const Eigen::MatrixXf& x) const {
    const Eigen::Index frames = x.cols();
    Eigen::MatrixXf y = bias_.replicate(1, frames);
    for (uint32_t k = 0; k < kernel_; ++k) {
        const Eigen::Index shift = Eigen::Index((kernel_ - 1 - k) * dilation_);
        // Such a tap would read only the zero past, and the column count below would not be
        // positive.
        if (shift >= frames) continue;
        y.rightCols(frames - shift).noalias() +=
            Weights().middleCols(Eigen::Index(k * in_), Eigen::Index(in_)) * x.leftCols(frames - shift);
    }
    if (relu_) y = y.cwiseMax(0.0f);
    if (residual_) y += x;
    return y;
}

}  // namespace Kwov
