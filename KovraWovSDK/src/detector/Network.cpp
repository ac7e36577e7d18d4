/*
 * Chains the convolutions into a trunk and puts a linear output on the head's own convolution.
 * Stepping carries state in the layers, so frames must come in order and Reset starts a new
 * stream; Apply takes a whole sequence and leaves that state untouched.
 */
#include "detector/Network.h"

#include "detector/NetworkShape.h"

namespace Kwov {

Trunk::Trunk(const TrunkWeights& weights) : reach_(TrunkReach(weights)) {
    layers_.reserve(weights.layers.size());
    for (const auto& layer : weights.layers) layers_.emplace_back(layer);
}

void Trunk::Reset() {
    for (auto& layer : layers_) layer.Reset();
}

const Eigen::VectorXf& Trunk::Step(const float* features) {
    // Needs at least one layer. x points at a layer's own output buffer, so nothing is copied
    // between layers.
    const Eigen::VectorXf* x = &layers_.front().Step(features);
    for (size_t i = 1; i < layers_.size(); ++i) x = &layers_[i].Step(x->data());
    return *x;
}

Eigen::MatrixXf Trunk::Apply(const Eigen::MatrixXf& features) const {
    Eigen::MatrixXf x = layers_.front().Apply(features);
    for (size_t i = 1; i < layers_.size(); ++i) x = layers_[i].Apply(x);
    return x;
}

Head::Head(const HeadWeights& weights)
    : conv_(weights.conv),
      weights_(Eigen::Map<const Eigen::VectorXf>(weights.linear.weights.data(), Eigen::Index(weights.linear.inputs))),
      bias_(weights.linear.bias.at(0)) {}

void Head::Reset() { conv_.Reset(); }

float Head::Step(const Eigen::VectorXf& embedding) { return weights_.dot(conv_.Step(embedding.data())) + bias_; }

Eigen::VectorXf Head::Apply(const Eigen::MatrixXf& embeddings) const {
    // Transposed to frames x channels, so the product gives one logit per frame.
    Eigen::VectorXf logits = conv_.Apply(embeddings).transpose() * weights_;
    logits.array() += bias_;
    return logits;
}

}  // namespace Kwov
