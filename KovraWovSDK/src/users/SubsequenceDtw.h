#pragma once

// Streaming subsequence DTW of one template: the match may start at any input frame.
// Steps (t-1, j-1), and with a penalty (t-1, j) and (t-1, j-2); the cost is averaged over
// the input frames of the path, so templates of different lengths compare fairly.

#include <Eigen/Dense>
#include <cstdint>
#include <limits>

namespace Kwov {

class SubsequenceDtw {
public:
    static constexpr float kUnreached = std::numeric_limits<float>::infinity();

    SubsequenceDtw(uint32_t length, float penalty);

    void Reset();
    // distances: the cost of the new input frame against each template frame.
    // Returns the average cost of the best path ending at the template's last frame now.
    float Step(const float* distances);

private:
    float penalty_;
    // Every cell depends only on the previous column, so a column is updated in one pass.
    Eigen::ArrayXf cost_, len_, nextCost_, nextLen_;
};

}  // namespace Kwov
