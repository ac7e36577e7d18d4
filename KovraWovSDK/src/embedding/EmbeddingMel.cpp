#include "embedding/EmbeddingMel.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>

namespace Kwov {

// The package ships its DFT as two convolution kernels (fftSize/2+1 × fftSize, real and
// imaginary). They are w[n]·cos(2πkn/N) and -w[n]·sin(2πkn/N) to within 6e-8, w being the real
// kernel's first row, so the model keeps only w and a real FFT of the windowed frame gives the
// same power for a fraction of the work.
EmbeddingMel::EmbeddingMel(const EmbeddingModel& model)
    : hop_(model.hop),
      fftSize_(model.fftSize),
      bands_(model.melBands),
      window_(model.window),
      melMatrix_(model.melMatrix),
      bandFloor_(model.bandFloor.empty() ? std::vector<float>(model.melBands, 1e-10f) : model.bandFloor),
      // Whole hops: a frame starts on a hop boundary, so it is complete only once the hop holding
      // its last sample is in, and then the oldest hop begins it.
      samples_(size_t((model.fftSize + model.hop - 1) / model.hop) * model.hop, 0.0f),
      fftIn_(model.fftSize),
      power_(model.fftSize / 2 + 1),
      fft_(model.fftSize) {
    const size_t bins = model.fftSize / 2 + 1;
    firstBand_.assign(bins, 0);
    endBand_.assign(bins, 0);
    for (size_t k = 0; k < bins; ++k) {
        const float* weights = melMatrix_.data() + k * bands_;
        for (uint32_t b = 0; b < bands_; ++b) {
            if (weights[b] == 0.0f) continue;
            if (endBand_[k] == 0) firstBand_[k] = b;
            endBand_[k] = b + 1;
        }
    }
}

EmbeddingMel::~EmbeddingMel() = default;

void EmbeddingMel::Reset() {
    std::fill(samples_.begin(), samples_.end(), 0.0f);
    hopsSeen_ = 0;
}

bool EmbeddingMel::Process(const int16_t* hop, float* frame) {
    std::copy(samples_.begin() + hop_, samples_.end(), samples_.begin());
    const size_t keep = samples_.size() - hop_;
    for (uint32_t i = 0; i < hop_; ++i) samples_[keep + i] = float(hop[i]);
    const auto hopsPerFrame = uint32_t(samples_.size() / hop_);
    if (hopsSeen_ < hopsPerFrame) ++hopsSeen_;
    if (hopsSeen_ < hopsPerFrame) return false;
    Frame(samples_.data(), frame);
    return true;
}

void EmbeddingMel::Frame(const float* samples, float* frame) {
    for (uint32_t n = 0; n < fftSize_; ++n) fftIn_[n] = samples[n] * window_[n];
    fft_.Power(fftIn_.data(), power_.data());

    std::fill(frame, frame + bands_, 0.0f);
    // The same sums as over every band: what is skipped is exactly zero.
    for (size_t k = 0; k < power_.size(); ++k) {
        const float* weights = melMatrix_.data() + k * bands_;
        for (uint32_t b = firstBand_[k]; b < endBand_[k]; ++b) frame[b] += power_[k] * weights[b];
    }
    // The package's scale: 10·log10 of the energy, floored, then divided by 10, plus 2.
    for (uint32_t b = 0; b < bands_; ++b) frame[b] = std::log10(std::max(frame[b], bandFloor_[b])) + 2.0f;
}

}  // namespace Kwov
