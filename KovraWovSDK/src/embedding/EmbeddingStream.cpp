#include "embedding/EmbeddingStream.h"

#include <algorithm>

namespace Kwov {

EmbeddingStream::EmbeddingStream(const EmbeddingModel& model)
    : layers_(model), inputFrames_(model.inputFrames), step_(model.step) {
    // A run adds at most a layer's share of a step to its input, beside the kernel's overlap.
    uint32_t perStep = step_;
    for (size_t i = 0; i < layers_.Count(); ++i) {
        const EmbeddingLayer& layer = model.layers[i];
        strides_.push_back(layer.kind == EmbeddingLayerKind::MaxPool ? layer.kernelFrames : 1);
        if (layers_.InPlace(i)) continue;
        const size_t frameValues = layers_.InputFrameValues(i);
        rows_.push_back({std::vector<float>((layer.kernelFrames - 1 + perStep) * frameValues), frameValues});
        perStep /= strides_.back();
    }
    rows_.push_back({std::vector<float>(perStep * size_t(kSpeechEmbeddingDims)), kSpeechEmbeddingDims});
    Restart();
}

void EmbeddingStream::Restart() {
    for (auto& r : rows_) r.frames = 0;
    pending_ = 0;
    due_ = (inputFrames_ - 1) % step_ + 1;
}

bool EmbeddingStream::Push(const float* frame, float* out) {
    Rows* x = rows_.data();
    std::copy_n(frame, x->frameValues, x->At(x->frames));
    ++x->frames;
    if (++pending_ < due_) return false;
    uint32_t fresh = pending_;
    pending_ = 0;
    due_ = step_;
    for (size_t i = 0; i < layers_.Count(); ++i) {
        if (layers_.InPlace(i)) {
            layers_.Run(i, x->At(x->frames - fresh), fresh, nullptr);
            continue;
        }
        Rows* const y = x + 1;
        fresh = layers_.OutputFrames(i, x->frames);
        layers_.Run(i, x->values.data(), x->frames, y->At(y->frames));
        y->frames += fresh;
        // The next output's inputs begin a stride after the last one's.
        const uint32_t done = fresh * strides_[i];
        std::copy(x->At(done), x->At(x->frames), x->values.data());
        x->frames -= done;
        x = y;
    }
    if (x->frames == 0) return false;
    std::copy_n(x->values.data(), kSpeechEmbeddingDims, out);
    x->frames = 0;
    return true;
}

}  // namespace Kwov
