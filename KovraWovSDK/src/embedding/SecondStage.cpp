#include "embedding/SecondStage.h"

#include <algorithm>
#include <cmath>

#include "kernels/Kernels.h"

namespace Kwov {
namespace {

// The head was trained on streams that began after this much digital silence, so every stream
// here begins so too: a phrase in the first seconds still has a whole window behind it.
constexpr uint32_t kLeadHops = 200;

// At least that, and a whole window of frames before the first hop's (the packs' need 200), so
// that a stage open from the first hop reads no frame before its stream's start.
uint32_t LeadHops(const SecondStageModel& m) {
    const uint64_t frameHops = (m.embedding.fftSize + m.embedding.hop - 1) / m.embedding.hop;
    return uint32_t(std::max<uint64_t>(kLeadHops, WindowFrames(m) + frameHops));
}
constexpr float kNormEpsilon = 1e-5f;

void LayerNormRelu(std::vector<float>& x, const std::vector<float>& gain, const std::vector<float>& offset) {
    double mean = 0.0, square = 0.0;
    for (float v : x) mean += v;
    mean /= double(x.size());
    for (float v : x) square += (v - mean) * (v - mean);
    const float scale = float(1.0 / std::sqrt(square / double(x.size()) + kNormEpsilon));
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::max(0.0f, float(x[i] - mean) * scale * gain[i] + offset[i]);
}

}  // namespace

SecondStage::SecondStage(std::shared_ptr<const SecondStageModel> given, uint32_t holdFrames)
    : model_(std::move(given)),
      mel_(model_->embedding),
      silentFrame_([this] {
          std::vector<float> frame(model_->embedding.melBands);
          const std::vector<float> zeros(model_->embedding.fftSize, 0.0f);
          mel_.Frame(zeros.data(), frame.data());
          return frame;
      }()),
      stream_(model_->embedding, silentFrame_.data()),
      held_(holdFrames),
      bands_(model_->embedding.melBands),
      hop_(model_->embedding.hop),
      fftSize_(model_->embedding.fftSize),
      inputFrames_(model_->embedding.inputFrames),
      step_(model_->embedding.step),
      window_(model_->head.window),
      leadHops_(LeadHops(*model_)),
      // Enough frames for the oldest embedding of a window, and one step more, as the latest
      // embedding may be up to a step behind the newest frame.
      ringFrames_((window_ - 1) * step_ + inputFrames_ + step_),
      sampleRing_(size_t(ringFrames_ + (fftSize_ + hop_ - 1) / hop_) * hop_),
      frameSamples_(fftSize_),
      melRing_(size_t(ringFrames_) * bands_),
      embeddings_(size_t(window_) * kSpeechEmbeddingDims),
      windowOrder_(window_),
      hiddenA_(model_->head.hidden),
      hiddenB_(model_->head.hidden) {
    Reset();
}

void SecondStage::Reset() {
    held_.Reset();
    // The lead: digital silence, whose frames the mel computes as any others when asked.
    std::fill(sampleRing_.begin(), sampleRing_.end(), int16_t(0));
    samples_ = int64_t(leadHops_) * hop_;
    melDone_ = 0;
    next_ = -1;
    headAt_ = -1;
    zHead_ = model_->head.closed;
}

float* SecondStage::RingFrame(int64_t frame) { return melRing_.data() + size_t(frame % ringFrames_) * bands_; }

float SecondStage::Step(const int16_t* hop, float zDet) {
    // The ring holds whole hops, so a hop never wraps within it.
    std::copy_n(hop, hop_, sampleRing_.begin() + samples_ % int64_t(sampleRing_.size()));
    samples_ += hop_;
    const float z = held_.Step(zDet);
    if (z < model_->head.gate) return z + model_->head.closed;
    // The latest embedding whose frames are all here (frame f's last sample is hop·f + fftSize
    // - 1); the lead guarantees a whole window, so no index below is negative.
    const int64_t frames = (samples_ - fftSize_) / hop_ + 1;
    const int64_t latest = (frames - inputFrames_) / step_;
    if (latest != headAt_) {
        zHead_ = HeadScore(latest);
        headAt_ = latest;
    }
    return z + zHead_;
}

void SecondStage::MelUpTo(int64_t last) {
    const auto ring = int64_t(sampleRing_.size());
    // From the stream's next frame: older ones are read no more, and their samples may be gone.
    for (int64_t f = std::max(melDone_, fed_); f <= last; ++f) {
        // The frame's samples, in at most two runs of the ring.
        const auto start = size_t((f * hop_) % ring), first = std::min<size_t>(fftSize_, size_t(ring) - start);
        const auto begin = sampleRing_.begin() + std::ptrdiff_t(start);
        const auto zero = [](int16_t v) { return v == 0; };
        if (std::all_of(begin, begin + std::ptrdiff_t(first), zero) &&
            std::all_of(sampleRing_.begin(), sampleRing_.begin() + std::ptrdiff_t(fftSize_ - first), zero)) {
            std::copy(silentFrame_.begin(), silentFrame_.end(), RingFrame(f));
            continue;
        }
        std::copy_n(begin, first, frameSamples_.begin());
        std::copy_n(sampleRing_.begin(), fftSize_ - first, frameSamples_.begin() + first);
        mel_.Frame(frameSamples_.data(), RingFrame(f));
    }
    melDone_ = std::max(melDone_, last + 1);
}

void SecondStage::Embeddings(int64_t first, int64_t latest) {
    // While the stage stays open the stream goes on, a step for the newest embedding; when it
    // opens, or frames passed while it was closed, it starts again at the window's oldest frame,
    // which costs about one run over the window's frames.
    if (next_ < first) {
        stream_.Restart();
        next_ = first;
        fed_ = first * step_;
    }
    MelUpTo(latest * step_ + inputFrames_ - 1);
    while (next_ <= latest)
        if (stream_.Push(RingFrame(fed_++), embeddings_.data() + size_t(next_ % window_) * kSpeechEmbeddingDims))
            ++next_;
}

float SecondStage::HeadScore(int64_t latest) {
    const SecondStageHead& h = model_->head;
    const int64_t first = latest - int64_t(window_) + 1;
    Embeddings(first, latest);
    // x = conv · [e[first], ..., e[latest]] + bias: the window's embeddings where their slots are.
    for (uint32_t w = 0; w < window_; ++w)
        windowOrder_[w] = embeddings_.data() + size_t((first + w) % window_) * kSpeechEmbeddingDims;
    ConvFrame(h.conv.data(), FrameInputs{windowOrder_.data(), window_, kSpeechEmbeddingDims, false}, h.convBias.data(),
              hiddenA_.data(), h.hidden);
    LayerNormRelu(hiddenA_, h.norm1Gain, h.norm1Offset);
    for (uint32_t o = 0; o < h.hidden; ++o) {
        double sum = h.linearBias[o];
        for (uint32_t i = 0; i < h.hidden; ++i) sum += double(h.linear[size_t(o) * h.hidden + i]) * hiddenA_[i];
        hiddenB_[o] = float(sum);
    }
    LayerNormRelu(hiddenB_, h.norm2Gain, h.norm2Offset);
    double logit = h.outputBias;
    for (uint32_t i = 0; i < h.hidden; ++i) logit += double(h.output[i]) * hiddenB_[i];
    return float((logit - h.mu) / h.sigma);
}

}  // namespace Kwov
