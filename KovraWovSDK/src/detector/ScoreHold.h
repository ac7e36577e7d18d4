#pragma once

// The highest of the latest N scores: a score that crossed a threshold stays above it for N
// frames, so a host that reads on after a detection still sees it.

#include <cstdint>
#include <vector>

namespace Kwov {

class ScoreHold {
public:
    explicit ScoreHold(uint32_t frames);

    void Reset();
    float Step(float score);

private:
    std::vector<float> ring_;
    uint32_t next_ = 0;
    uint32_t filled_ = 0;
};

}  // namespace Kwov
