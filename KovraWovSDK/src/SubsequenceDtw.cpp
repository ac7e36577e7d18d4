/*
 * Matches a stream of input frames against a template of fixed length, one Step per frame, and
 * returns the average cost of the path kept at the last template cell. Each cell holds a path's
 * summed cost and length. Step builds the next row from the previous one, then swaps the two;
 * Reset forgets the paths so far.
 */
#include "SubsequenceDtw.h"

#include <utility>

namespace Kwov {

// length must be at least 1, because Step uses cells 0 and m - 1.
SubsequenceDtw::SubsequenceDtw(uint32_t length, float penalty)
    : penalty_(penalty),
      cost_(length),
      len_(length),
      nextCost_(length),
      nextLen_(length),
      bestAvg_(length),
      candidate_(length) {
    Reset();
}

void SubsequenceDtw::Reset() {
    cost_.setConstant(kUnreached);
    len_.setOnes();
}

float SubsequenceDtw::Step(const float* distances) {
    const Eigen::Index m = cost_.size();
    const Eigen::Map<const Eigen::ArrayXf> d(distances, m);
    if (m > 1) {
        const Eigen::Index n = m - 1;  // cells 1 .. m-1
        auto dj = d.tail(n);
        // Diagonal step from j-1.
        nextCost_.tail(n) = cost_.head(n) + dj;
        nextLen_.tail(n) = len_.head(n) + 1.0f;
        bestAvg_.tail(n) = nextCost_.tail(n) / nextLen_.tail(n);
        // Staying on frame j (slower speech).
        candidate_.tail(n) = (cost_.tail(n) + penalty_ + dj) / (len_.tail(n) + 1.0f);
        // Moves compete on average cost, not on sum, and a tie keeps the diagonal. With cost_[0] =
        // 0.2 over length 1 and d[1] = 0.4, the diagonal gives 0.6 / 2 = 0.3.
        for (Eigen::Index j = 1; j < m; ++j)
            if (candidate_[j] < bestAvg_[j]) {
                bestAvg_[j] = candidate_[j];
                nextCost_[j] = cost_[j] + penalty_ + d[j];
                nextLen_[j] = len_[j] + 1.0f;
            }
        // Skipping frame j-1 (faster speech).
        if (m > 2) {
            const Eigen::Index k = m - 2;  // cells 2 .. m-1
            candidate_.tail(k) = (cost_.head(k) + penalty_ + d.tail(k)) / (len_.head(k) + 1.0f);
            for (Eigen::Index j = 2; j < m; ++j)
                if (candidate_[j] < bestAvg_[j]) {
                    bestAvg_[j] = candidate_[j];
                    nextCost_[j] = cost_[j - 2] + penalty_ + d[j];
                    nextLen_[j] = len_[j - 2] + 1.0f;
                }
        }
    }
    // Cell 0 starts afresh on every frame, so a match can begin anywhere in the stream.
    nextCost_[0] = d[0];
    nextLen_[0] = 1.0f;
    std::swap(cost_, nextCost_);
    std::swap(len_, nextLen_);
    return cost_[m - 1] == kUnreached ? kUnreached : cost_[m - 1] / len_[m - 1];
}

}  // namespace Kwov
