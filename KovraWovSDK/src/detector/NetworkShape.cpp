/*
 * Checks that decoded weights form a network the detector can run, and that parts from different
 * images fit together. Widths are read from the weights themselves and then held against every
 * layer. Reach counts the past frames an output needs; the receptive field is that plus the frame
 * itself.
 */
#include "detector/NetworkShape.h"

namespace Kwov {
namespace {

uint32_t Reach(const ConvLayerWeights& c) { return (c.kernel - 1) * c.dilation; }

// Flags must match exactly, so an extra flag is refused too.
bool ConvHasShape(const ConvLayerWeights& c, uint32_t in, uint32_t out, uint32_t flags) {
    return c.inChannels == in && c.outChannels == out && c.kernel == Shape::kKernel && c.dilation >= 1 &&
           c.flags == flags;
}

// Sums stay far from overflow: kernel, dilation and layer count are bounded when decoded.
bool ReceptiveFieldValid(uint64_t reach) { return 1 + reach <= Shape::kMaxReceptiveField; }

}  // namespace

bool WidthValid(uint32_t width) { return width >= Shape::kMinChannels && width <= Shape::kMaxChannels; }

bool UserFitsWidth(const UserTemplates& templates, const UserCalibration& calibration, uint32_t width) {
    // An empty center passes at any width; templates must always match.
    return templates.dims == width && (calibration.center.empty() || calibration.center.size() == width);
}

uint32_t TrunkWidth(const TrunkWeights& trunk) { return trunk.layers.empty() ? 0 : trunk.layers.front().outChannels; }

uint32_t TrunkReach(const TrunkWeights& trunk) {
    uint32_t reach = 0;
    // Reaches add up along the chain: kernel 3 with dilations 1, 2 and 4 gives 2 + 4 + 8 = 14, a
    // field of 15 frames.
    for (const auto& layer : trunk.layers) reach += Reach(layer);
    return reach;
}

uint32_t HeadReach(const HeadWeights& head) { return Reach(head.conv); }

bool TrunkShapeValid(const TrunkWeights& trunk) {
    if (trunk.layers.empty() || trunk.layers.size() > Shape::kMaxTrunkLayers) return false;
    const uint32_t width = TrunkWidth(trunk);
    if (!WidthValid(width)) return false;
    for (size_t i = 0; i < trunk.layers.size(); ++i) {
        const bool first = i == 0;
        if (!ConvHasShape(trunk.layers[i], first ? Shape::kFeatures : width, width,
                          first ? ConvRelu : ConvRelu | ConvResidual))
            return false;
    }
    // Comes after the loop, which has fixed each kernel, so kernel - 1 cannot wrap.
    return ReceptiveFieldValid(TrunkReach(trunk));
}

bool HeadShapeValid(const HeadWeights& head) {
    // The residual adds input to output, so both must have this one width.
    const uint32_t width = head.conv.outChannels;
    return WidthValid(width) && ConvHasShape(head.conv, width, width, ConvRelu | ConvResidual) &&
           ReceptiveFieldValid(Reach(head.conv)) && head.linear.inputs == width && head.linear.outputs == 1;
}

bool HeadFitsTrunk(const HeadWeights& head, const TrunkWeights& trunk) {
    // Each part may be in bounds alone and still exceed the limit together, hence the check on the
    // sum.
    return head.conv.inChannels == TrunkWidth(trunk) &&
           ReceptiveFieldValid(uint64_t(HeadReach(head)) + TrunkReach(trunk));
}

}  // namespace Kwov
