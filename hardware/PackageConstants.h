#pragma once

// The few constants of an LPE package the detector itself needs, read from the package's
// optional DETC chunk (defaults when the chunk is absent or the package cannot be walked).

#include <cstdint>
#include <span>

namespace KovraHardware {

struct PackageConstants {
    uint32_t refractoryFrames = 100;  // frames ignored after a detection
};

PackageConstants ReadPackageConstants(std::span<const uint8_t> package);

}  // namespace KovraHardware
