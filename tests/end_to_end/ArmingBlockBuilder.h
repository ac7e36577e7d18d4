#pragma once
// An arming block as the adapter lays it out around `model`, for the simulated detector's tests.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "formats/ArmingPattern.h"

namespace KovraHardware {

inline std::vector<uint8_t> ArmingBlockAround(const GUID& patternType, const std::vector<uint8_t>& model,
                                              int32_t threshold = 512) {
    std::vector<uint8_t> block(KovraFormats::kArmingHeaderSize + model.size(), 0);
    KovraFormats::WriteArmingHeader(block.data(), static_cast<uint32_t>(block.size()), patternType, threshold,
                                    static_cast<uint32_t>(model.size()));
    std::copy(model.begin(), model.end(), block.begin() + KovraFormats::kArmingHeaderSize);
    return block;
}

}  // namespace KovraHardware
