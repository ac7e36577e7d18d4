#pragma once

// The shapes a detector network may have, and what two images must agree on when one brings
// the trunk and another the head or the user's embeddings.

#include <cstdint>

#include "core/ModelParts.h"

namespace Kwov {

// Layer 1: features -> width with ReLU; every later layer width -> width with ReLU and
// residual; kernel 3; at most kMaxTrunkLayers layers; its own receptive field in bounds.
bool TrunkShapeValid(const TrunkWeights& trunk);
// A width -> width conv with ReLU and residual, then a linear width -> 1.
bool HeadShapeValid(const HeadWeights& head);
// The head reads the trunk's embeddings, and the two together see at most kMaxReceptiveField frames.
bool HeadFitsTrunk(const HeadWeights& head, const TrunkWeights& trunk);
// Embedding dimensions (templates, centers, impostor evidence) a model of this width may carry.
bool WidthValid(uint32_t width);
// A user's templates and center are embeddings of this width (a center may be absent).
bool UserFitsWidth(const UserTemplates& templates, const UserCalibration& calibration, uint32_t width);

// Channels of the embedding (0 for a trunk without layers).
uint32_t TrunkWidth(const TrunkWeights& trunk);
// Frames before its own that one output depends on: (K-1)·(sum of the dilations).
uint32_t TrunkReach(const TrunkWeights& trunk);
uint32_t HeadReach(const HeadWeights& head);

}  // namespace Kwov
