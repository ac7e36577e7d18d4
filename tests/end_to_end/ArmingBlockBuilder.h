#pragma once
// An arming block as the adapter lays it out around `model`, for the simulated detector's tests.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "hardware/ArmingBlock.h"
#include "hardware/ByteOrder.h"
#include "hardware/GuidBytes.h"

namespace KovraHardware {

inline std::vector<uint8_t> ArmingBlockAround(const GUID& patternType, const std::vector<uint8_t>& model,
                                              int32_t threshold = 512) {
    std::vector<uint8_t> block(kArmingHeaderSize + model.size(), 0);
    WriteLittle32(block.data(), static_cast<uint32_t>(block.size()));
    WriteGuid(block.data() + 4, patternType);
    WriteLittle32(block.data() + 20, kArmingSignature);
    WriteLittle32(block.data() + 24, static_cast<uint32_t>(threshold));
    WriteLittle32(block.data() + 40, static_cast<uint32_t>(model.size()));
    std::copy(model.begin(), model.end(), block.begin() + kArmingHeaderSize);
    return block;
}

}  // namespace KovraHardware
