#pragma once

// One causal dilated convolution run frame by frame: a ring of the last (K-1)·d+1 inputs,
// and one matrix-vector product per frame that reads its taps from the ring in place.

#include <Eigen/Dense>
#include <cstdint>
#include <vector>

#include "core/CacheLineAllocator.h"
#include "core/ModelParts.h"

namespace Kwov {

class CausalConv {
public:
    explicit CausalConv(const ConvLayerWeights& weights);

    void Reset();
    // input has inChannels values; the result (outChannels values) stays valid until the next Step.
    const Eigen::VectorXf& Step(const float* input);
    // A whole sequence at once (in x T to out x T), from a zero past: the same numbers as
    // stepping, with matrix products instead of one product per frame.
    Eigen::MatrixXf Apply(const Eigen::MatrixXf& input) const;

private:
    using WeightMatrix = Eigen::Map<const Eigen::MatrixXf, Eigen::Aligned64>;
    WeightMatrix Weights() const;

    uint32_t in_, out_, kernel_, dilation_;
    bool relu_, residual_;
    // out x (kernel·in), column-major; block k multiplies x[t - (K-1-k)·d]
    std::vector<float, CacheLineAllocator<float>> weights_;
    Eigen::VectorXf bias_;
    Eigen::MatrixXf history_;  // in x ring length
    uint32_t newest_ = 0;
    std::vector<const float*> taps_;  // the inputs each column block of the weights multiplies
    Eigen::VectorXf output_;
};

}  // namespace Kwov
