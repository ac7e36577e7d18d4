/*
 * Runs one dilated convolution over time in two ways: Step takes a single frame and keeps the past
 * it needs in a ring of columns, while Apply takes a whole sequence and leaves that state alone.
 * After Reset, stepping through the columns of x gives what Apply gives, up to rounding.
 */
#include "CausalConv.h"

#include "Kernels.h"

namespace Kwov {

CausalConv::CausalConv(const ConvLayerWeights& w)
    : in_(w.inChannels),
      kernel_(w.kernel),
      dilation_(w.dilation),
      relu_((w.flags & ConvRelu) != 0),
      residual_((w.flags & ConvResidual) != 0),
      weights_(w.outChannels, w.kernel * w.inChannels),
      bias_(w.outChannels),
      history_(w.inChannels, (w.kernel - 1) * w.dilation + 1),
      gathered_(w.kernel * w.inChannels),
      output_(w.outChannels) {
    for (uint32_t o = 0; o < w.outChannels; ++o) {
        bias_[o] = w.bias[o];
        // Reorders [out][in][kernel] into one block of inputs per tap, the layout Step gathers.
        for (uint32_t i = 0; i < w.inChannels; ++i)
            for (uint32_t k = 0; k < w.kernel; ++k)
                weights_(o, k * w.inChannels + i) = w.weights[(size_t(o) * w.inChannels + i) * w.kernel + k];
    }
    Reset();
}

void CausalConv::Reset() {
    history_.setZero();
    newest_ = 0;
}

const Eigen::VectorXf& CausalConv::Step(const float* input) {
    const auto ring = static_cast<uint32_t>(history_.cols());
    newest_ = (newest_ + 1) % ring;
    history_.col(newest_) = Eigen::Map<const Eigen::VectorXf>(input, in_);
    for (uint32_t k = 0; k < kernel_; ++k) {
        // Tap 0 is the oldest. With kernel 3 and dilation 2 the ring has 5 columns and back is 4,
        // 2, 0; adding ring keeps the unsigned difference from wrapping.
        const uint32_t back = (kernel_ - 1 - k) * dilation_;
        gathered_.segment(k * in_, in_) = history_.col((newest_ + ring - back) % ring);
    }
    MatVec(weights_.data(), gathered_.data(), bias_.data(), output_.data(), uint32_t(weights_.rows()),
           uint32_t(weights_.cols()));
    if (relu_) output_ = output_.cwiseMax(0.0f);
    if (residual_) output_ += history_.col(newest_);
    return output_;
}

Eigen::MatrixXf CausalConv::Apply(const Eigen::MatrixXf& x) const {
    const Eigen::Index frames = x.cols();
    Eigen::MatrixXf y = bias_.replicate(1, frames);
    for (uint32_t k = 0; k < kernel_; ++k) {
        const Eigen::Index shift = Eigen::Index((kernel_ - 1 - k) * dilation_);
        // This tap would see nothing but the zeros before the first frame.
        if (shift >= frames) continue;
        y.rightCols(frames - shift).noalias() +=
            weights_.middleCols(Eigen::Index(k * in_), Eigen::Index(in_)) * x.leftCols(frames - shift);
    }
    if (relu_) y = y.cwiseMax(0.0f);
    if (residual_) y += x;
    return y;
}

}  // namespace Kwov
