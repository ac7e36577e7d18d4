#include "users/SubsequenceDtw.h"

#include <utility>

namespace Kwov {

SubsequenceDtw::SubsequenceDtw(uint32_t length, float penalty)
    : penalty_(penalty), cost_(length), len_(length), nextCost_(length), nextLen_(length) {
    Reset();
}

void SubsequenceDtw::Reset() {
    cost_.setConstant(kUnreached);
    len_.setOnes();
}

float SubsequenceDtw::Step(const float* distances) {
    const auto m = static_cast<size_t>(cost_.size());
    const float* __restrict d = distances;
    const float* __restrict cost = cost_.data();
    const float* __restrict len = len_.data();
    float* __restrict nextCost = nextCost_.data();
    float* __restrict nextLen = nextLen_.data();
    // Cell j is entered diagonally from j-1, by staying on j (slower speech) or by skipping
    // j-1 (faster speech), whichever gives the lowest average cost; on a tie the earlier of
    // these. Selects, not branches, so that the loop vectorises.
    const auto enter = [&](size_t j, float skipCost, float skipLen) {
        float c = cost[j - 1] + d[j];
        float l = len[j - 1] + 1.0f;
        float best = c / l;
        const float stayCost = cost[j] + penalty_ + d[j];
        const float stayLen = len[j] + 1.0f;
        const float stay = stayCost / stayLen;
        c = stay < best ? stayCost : c;
        l = stay < best ? stayLen : l;
        best = stay < best ? stay : best;
        const float skipTotal = skipCost + penalty_ + d[j];
        const float skip = skipTotal / (skipLen + 1.0f);
        nextCost[j] = skip < best ? skipTotal : c;
        nextLen[j] = skip < best ? skipLen + 1.0f : l;
    };
    // Cell 1 has no j-2; an unreachable one never wins.
    if (m > 1) enter(1, kUnreached, 1.0f);
    for (size_t j = 2; j < m; ++j) enter(j, cost[j - 2], len[j - 2]);
    nextCost[0] = d[0];
    nextLen[0] = 1.0f;
    std::swap(cost_, nextCost_);
    std::swap(len_, nextLen_);
    return cost_[Eigen::Index(m - 1)] == kUnreached ? kUnreached
                                                    : cost_[Eigen::Index(m - 1)] / len_[Eigen::Index(m - 1)];
}

}  // namespace Kwov
