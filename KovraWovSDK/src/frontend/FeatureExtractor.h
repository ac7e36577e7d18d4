#pragma once

// A whole recording through the same hop buffering and front end as a session, with the
// flush's zero-padded last hop: what training computes its features with.

#include <cstdint>
#include <span>
#include <vector>

#include "frontend/FrontEnd.h"
#include "frontend/HopBuffer.h"

namespace Kwov {

class FeatureExtractor {
public:
    explicit FeatureExtractor(const FrontEndConfig& config) : frontEnd_(config), hop_(config.hop) {}

    // out: frames x melBands. tailHops silent hops follow the recording, as a flush adds them.
    void Run(std::span<const int16_t> samples, uint32_t tailHops, std::vector<float>& out);

private:
    FrontEnd frontEnd_;
    HopBuffer hop_;
};

}  // namespace Kwov
