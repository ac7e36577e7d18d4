#include "frontend/FeatureExtractor.h"

namespace Kwov {

void FeatureExtractor::Run(std::span<const int16_t> samples, uint32_t tailHops, std::vector<float>& out) {
    const uint32_t bands = frontEnd_.Config().melBands;
    frontEnd_.Reset();
    hop_.Clear();
    out.clear();
    auto emit = [&] {
        out.resize(out.size() + bands);
        frontEnd_.Process(hop_.Data(), out.data() + out.size() - bands);
        hop_.Clear();
    };
    size_t at = 0;
    while (at < samples.size()) {
        at += hop_.Append(samples.data() + at, samples.size() - at);
        if (hop_.Full()) emit();
    }
    if (!hop_.Empty()) {
        hop_.PadToFull();
        emit();
    }
    for (uint32_t i = 0; i < tailHops; ++i) {
        hop_.PadToFull();
        emit();
    }
}

}  // namespace Kwov
