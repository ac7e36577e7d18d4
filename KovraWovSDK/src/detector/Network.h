#pragma once

// The detector network, run one feature frame at a time: the trunk gives the embedding,
// the head turns it into a logit.

#include <Eigen/Dense>
#include <vector>

#include "detector/CausalConv.h"
#include "core/ModelParts.h"

namespace Kwov {

class Trunk {
public:
    explicit Trunk(const TrunkWeights& weights);
    void Reset();
    // Frames before its own that one embedding depends on.
    uint32_t Reach() const { return reach_; }
    // features: Shape::kFeatures values; returns the embedding (the trunk's width in values).
    const Eigen::VectorXf& Step(const float* features);
    // features: bands x T; returns embeddings, channels x T, as stepping from a reset would.
    Eigen::MatrixXf Apply(const Eigen::MatrixXf& features) const;

private:
    std::vector<CausalConv> layers_;
    uint32_t reach_;
};

class Head {
public:
    explicit Head(const HeadWeights& weights);
    void Reset();
    float Step(const Eigen::VectorXf& embedding);
    Eigen::VectorXf Apply(const Eigen::MatrixXf& embeddings) const;

private:
    CausalConv conv_;
    Eigen::VectorXf weights_;
    float bias_;
};

}  // namespace Kwov
