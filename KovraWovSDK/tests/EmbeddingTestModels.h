#pragma once

// Random-weight speech embeddings: the package's network shape, or any other, without its weights.

#include <cstdint>
#include <memory>
#include <vector>

#include "embedding/EmbeddingModel.h"
#include "embedding/SecondStageModel.h"

namespace Kwov::Fixtures {

struct EmbeddingLayerShape {
    EmbeddingLayerKind kind = EmbeddingLayerKind::Conv;
    uint32_t outChannels = 0;  // Conv only
    uint32_t kernelFrames = 0;
    uint32_t kernelBands = 0;
    uint32_t padTop = 0, padLeft = 0, padBottom = 0, padRight = 0;
};

// The package's network: 20 convolutions from 76 × 32 mel frames to 96 values.
std::vector<EmbeddingLayerShape> PackageEmbeddingLayers();

// The front end's and network's sizes; the default is the package's.
struct EmbeddingShape {
    uint32_t hop = 160;
    uint32_t fftSize = 512;
    uint32_t melBands = 32;
    uint32_t inputFrames = 76;
    std::vector<EmbeddingLayerShape> layers = PackageEmbeddingLayers();
};

// Conv 2 (3 × 3) · LeakyRelu · MaxPool 2 × 2 · Conv 96 (2 × 2) · ClampBelow, from 6 frames of 5
// bands: every layer kind, small enough to write out by hand.
EmbeddingShape SmallEmbeddingShape();

// Random window, mel matrix and conv weights (scaled so activations stay near 1); the package's
// activations: LeakyRelu slope 0.2, ClampBelow at -0.4.
EmbeddingModel RandomEmbeddingModel(uint32_t seed, const EmbeddingShape& shape = {});

// RandomEmbeddingModel(seed, shape) and a random head over `window` embeddings of `hidden` units,
// every weight as an image holds it (16 bits where the image stores 16), band floors 1e-3.
std::shared_ptr<SecondStageModel> RandomSecondStage(uint32_t seed, float gate, const EmbeddingShape& shape = {},
                                                    uint32_t window = 16, uint32_t hidden = 64);

}  // namespace Kwov::Fixtures
