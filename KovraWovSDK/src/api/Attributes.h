#pragma once

// What one thread set with attribute 19 (firmware constraints) and binary attributes 1 (acoustic
// model) and 2 (ZNorm population); attribute 13 is kept per thread by Diagnostics. A session
// takes the attributes of the thread that creates it and initialises it, and keeps its own copy,
// so threads preparing sessions for different models never mix them.

#include <cstdint>
#include <memory>

#include "api/Constraints.h"
#include "images/Models.h"

namespace Kwov {

struct Attributes {
    static constexpr uint32_t kDefaultHop = 160;

    Constraints constraints;
    std::shared_ptr<const AcousticModel> acoustic;
    std::shared_ptr<const ZNormPopulation> znorm;

    // Output 5 of a session without a model of its own.
    uint32_t Hop() const { return acoustic ? acoustic->frontEnd.hop : kDefaultHop; }
};

}  // namespace Kwov
