#pragma once

// The speech embedding's mel front end, one hop at a time or a frame on its own: frame t is the
// window's product with samples hop·t .. hop·t + fftSize - 1 (as a strided convolution over the
// whole signal frames them), its DFT's power summed into mel bands, then
// log10(max(energy, 1e-10)) + 2.

#include <cstdint>
#include <memory>
#include <vector>

#include "frontend/RealFft.h"
#include "embedding/EmbeddingModel.h"

namespace Kwov {

class EmbeddingMel {
public:
    // model must pass Validate.
    explicit EmbeddingMel(const EmbeddingModel& model);
    ~EmbeddingMel();
    EmbeddingMel(const EmbeddingMel&) = delete;
    EmbeddingMel& operator=(const EmbeddingMel&) = delete;

    void Reset();
    // hop holds model.hop samples. Once a whole frame has been seen (from hop ceil(fftSize / hop)
    // on) writes its model.melBands values to frame and returns true; before, returns false.
    bool Process(const int16_t* hop, float* frame);
    // The frame of model.fftSize int16-scaled samples, as Process gives it, with no state.
    void Frame(const float* samples, float* frame);

private:
    uint32_t hop_, fftSize_, bands_;
    std::vector<float> window_;
    std::vector<float> melMatrix_;
    // Per DFT bin, the bands from its first to its last non-zero weight: mel filters overlap only
    // their neighbours, so a bin feeds two bands, not all of them.
    std::vector<uint32_t> firstBand_, endBand_;
    std::vector<float> bandFloor_;
    // The last hops, int16-scaled: the oldest fftSize samples are the next frame.
    std::vector<float> samples_;
    uint32_t hopsSeen_ = 0;
    std::vector<float> fftIn_;
    std::vector<float> power_;
    RealFft fft_;
};

}  // namespace Kwov
