/*
 * Runs a window of mel frames through the layers one after another, alternating between two
 * buffers sized once in the constructor.
 */
#include "SpeechEmbedding.h"

#include <algorithm>

namespace Kwov {

SpeechEmbedding::SpeechEmbedding(const EmbeddingModel& model)
    : layers_(model), inputFrames_(model.inputFrames), inputValues_(size_t(model.inputFrames) * model.melBands) {
    // Either buffer may receive any layer's output, so both get the size of the largest tensor,
    // input included.
    size_t largestTensor = inputValues_;
    uint32_t frames = inputFrames_;
    for (size_t i = 0; i < layers_.Count(); ++i) {
        frames = layers_.OutputFrames(i, frames);
        largestTensor = std::max(largestTensor, frames * layers_.OutputFrameValues(i));
    }
    tensorA_.resize(largestTensor);
    tensorB_.resize(largestTensor);
}

void SpeechEmbedding::Embed(const float* mel, float* out) {
    // One channel stored position-major is the frame-major mel itself.
    std::copy(mel, mel + inputValues_, tensorA_.begin());
    float* x = tensorA_.data();
    float* y = tensorB_.data();
    uint32_t frames = inputFrames_;
    for (size_t i = 0; i < layers_.Count(); ++i) {
        layers_.Run(i, x, frames, y);
        frames = layers_.OutputFrames(i, frames);
        // An in-place layer leaves its result in x; after the others it is in y, and the swap
        // keeps x current.
        if (!layers_.InPlace(i)) std::swap(x, y);
    }
    std::copy(x, x + kSpeechEmbeddingDims, out);
}

}  // namespace Kwov
