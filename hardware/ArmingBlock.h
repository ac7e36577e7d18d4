#pragma once

// The detector's check of the arming block the adapter builds and the host downloads
// (formats/ArmingPattern.h lays it out): the model behind the header must be an LPE package
// beginning "KWOV".

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace KovraHardware {

enum class ArmingCheck {
    Accepted,
    TooShort,        // fewer bytes than the header, or a Size field below it
    SizeBeyondData,  // the Size field claims more bytes than were handed over
    WrongPatternType,
    WrongSignature,
    ModelSizeMismatch,  // ModelSize is not Size - 44
    NotAPackage,        // no model, or one that does not begin "KWOV"
    DamagedPackage,     // the package is shorter than its header or not the size it declares
};

// One line saying what is wrong, for the host's messages.
const char* ArmingCheckText(ArmingCheck check);

struct ArmingPattern {
    int32_t kpdThreshold = 0;    // 1/256 units of an engine score
    std::vector<uint8_t> model;  // the LPE package, copied out of the block
};

// Checks a block of `data` (all the bytes the host handed over) against the pattern type the
// detector supports; fills `pattern` only when the block is accepted.
ArmingCheck ReadArmingBlock(std::span<const uint8_t> data, const GUID& supportedPatternType, ArmingPattern& pattern);

}  // namespace KovraHardware
