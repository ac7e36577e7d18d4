#include "embedding/EmbeddingStream.h"

#include <algorithm>
#include <cstring>

namespace Kwov {

EmbeddingStream::EmbeddingStream(const EmbeddingModel& model, const float* silence)
    : layers_(model), inputFrames_(model.inputFrames), step_(model.step) {
    // A run adds at most a layer's share of a step to its input, beside the kernel's overlap.
    uint32_t perStep = step_;
    for (size_t i = 0; i < layers_.Count(); ++i) {
        const EmbeddingLayer& layer = model.layers[i];
        strides_.push_back(layer.kind == EmbeddingLayerKind::MaxPool ? layer.kernelFrames : 1);
        uint32_t kernel = 1;
        while (layers_.OutputFrames(i, kernel) == 0) ++kernel;
        kernels_.push_back(kernel);
        if (layers_.InPlace(i)) continue;
        const size_t frameValues = layers_.InputFrameValues(i);
        rows_.push_back({std::vector<float>((layer.kernelFrames - 1 + perStep) * frameValues), frameValues, 0, 0, {}});
        perStep /= strides_.back();
    }
    rows_.push_back({std::vector<float>(perStep * size_t(kSpeechEmbeddingDims)), kSpeechEmbeddingDims, 0, 0, {}});
    if (silence != nullptr) {
        // Each layer once over copies of the silent row it reads: the row it gives for every
        // run of silent inputs, as each output depends on its inputs alone.
        std::vector<float> row(silence, silence + model.melBands), in, out;
        size_t level = 0;
        for (size_t i = 0; i < layers_.Count(); ++i) {
            if (layers_.InPlace(i)) {
                layers_.Run(i, row.data(), 1, nullptr);
                continue;
            }
            rows_[level++].silentRow = row;
            in.clear();
            for (uint32_t k = 0; k < kernels_[i]; ++k) in.insert(in.end(), row.begin(), row.end());
            out.assign(layers_.OutputFrameValues(i), 0.0f);
            layers_.Run(i, in.data(), kernels_[i], out.data());
            row = out;
        }
        rows_[level].silentRow = row;
        silence_.assign(silence, silence + model.melBands);
    }
    Restart();
}

void EmbeddingStream::Restart() {
    for (auto& r : rows_) r.frames = r.silent = 0;
    pending_ = 0;
    due_ = (inputFrames_ - 1) % step_ + 1;
}

bool EmbeddingStream::Push(const float* frame, float* out) {
    Rows* x = rows_.data();
    if (!silence_.empty() && x->silent == x->frames &&
        std::memcmp(frame, silence_.data(), silence_.size() * sizeof(float)) == 0)
        ++x->silent;
    std::copy_n(frame, x->frameValues, x->At(x->frames));
    ++x->frames;
    if (++pending_ < due_) return false;
    const uint32_t fresh = pending_;
    pending_ = 0;
    due_ = step_;
    RunLayers(fresh);
    Rows& embedding = rows_.back();
    if (embedding.frames == 0) return false;
    std::copy_n(embedding.values.data(), kSpeechEmbeddingDims, out);
    embedding.frames = embedding.silent = 0;
    return true;
}

void EmbeddingStream::RunLayers(uint32_t fresh) {
    const bool copySilent = !silence_.empty();
    Rows* x = rows_.data();
    // Of the newest rows, those copied rather than computed: the activations have been applied
    // to their copies. The input's rows are all fed.
    uint32_t copied = 0;
    for (size_t i = 0; i < layers_.Count(); ++i) {
        if (layers_.InPlace(i)) {
            layers_.Run(i, x->At(x->frames - fresh + copied), fresh - copied, nullptr);
            continue;
        }
        Rows* const y = x + 1;
        const uint32_t stride = strides_[i];
        fresh = layers_.OutputFrames(i, x->frames);
        // Output j reads input rows j·stride .. j·stride + kernels_[i] - 1.
        copied = 0;
        if (copySilent && y->silent == y->frames && x->silent >= kernels_[i])
            copied = std::min(fresh, (x->silent - kernels_[i]) / stride + 1);
        for (uint32_t j = 0; j < copied; ++j) std::copy(y->silentRow.begin(), y->silentRow.end(), y->At(y->frames + j));
        if (copied < fresh)
            layers_.Run(i, x->At(copied * stride), x->frames - copied * stride, y->At(y->frames + copied));
        y->frames += fresh;
        y->silent += copied;
        // The next output's inputs begin a stride after the last one's.
        const uint32_t done = fresh * stride;
        std::copy(x->At(done), x->At(x->frames), x->values.data());
        x->frames -= done;
        x->silent -= std::min(x->silent, done);
        x = y;
    }
}

}  // namespace Kwov
