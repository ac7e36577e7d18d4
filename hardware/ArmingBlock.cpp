/*
 * Decides whether a run of bytes may arm the detector and, if so, copies its threshold and model
 * out. The checks go from the outside in, each leaning on those before it: lengths first, then the
 * pattern type and signature, then the model bytes. The first failing check gives the answer, and
 * the caller's pattern is written only after the last one passes.
 */
#include "hardware/ArmingBlock.h"

#include "formats/ArmingPattern.h"
#include "formats/EngineImage.h"
#include "formats/GuidBytes.h"

namespace KovraHardware {

using namespace KovraFormats;

const char* ArmingCheckText(ArmingCheck check) {
    switch (check) {
    case ArmingCheck::Accepted:
        return "arming block accepted";
    case ArmingCheck::TooShort:
        return "arming block shorter than its 44-byte header";
    case ArmingCheck::SizeBeyondData:
        return "arming block size field exceeds the bytes handed over";
    case ArmingCheck::WrongPatternType:
        return "arming block pattern type is not the detector's";
    case ArmingCheck::WrongSignature:
        return "arming block signature is not 0xAA550001";
    case ArmingCheck::ModelSizeMismatch:
        return "arming block model size does not match its size";
    case ArmingCheck::NotAPackage:
        return "arming block model is not an LPE package";
    case ArmingCheck::DamagedPackage:
        return "the package is not as long as its header declares";
    }
    // Reached only by a value outside the enumeration, since every enumerator returns above.
    return "arming block refused";
}

ArmingCheck ReadArmingBlock(std::span<const uint8_t> data, const GUID& supportedPatternType, ArmingPattern& pattern) {
    if (data.size() < kArmingHeaderSize) {
        return ArmingCheck::TooShort;
    }
    const uint8_t* block = data.data();
    const ArmingHeader header = ReadArmingHeader(block);
    const uint32_t size = header.size;
    // A size below the header would leave no valid model length for the subtraction further down.
    if (size < kArmingHeaderSize) {
        return ArmingCheck::TooShort;
    }
    // Bytes past the size field are ignored: with 1000 bytes handed over and a size of 900, the
    // model is bytes 44 to 899.
    if (size > data.size()) {
        return ArmingCheck::SizeBeyondData;
    }
    if (!SameGuid(header.patternType, supportedPatternType)) {
        return ArmingCheck::WrongPatternType;
    }
    if (header.signature != kArmingSignature) {
        return ArmingCheck::WrongSignature;
    }
    const uint32_t modelSize = header.modelSize;
    if (modelSize != size - kArmingHeaderSize) {
        return ArmingCheck::ModelSizeMismatch;
    }
    if (!BeginsWithUserModelMagic({block + kArmingHeaderSize, modelSize})) {
        return ArmingCheck::NotAPackage;
    }
    // The engine reads a package as far as its header declares: a cut one would be read past its end.
    if (!HoldsDeclaredEngineImage({block + kArmingHeaderSize, modelSize})) {
        return ArmingCheck::DamagedPackage;
    }
    pattern.kpdThreshold = header.kpdThreshold;
    // Copies the bytes, so the pattern does not depend on the caller's buffer afterwards.
    pattern.model.assign(block + kArmingHeaderSize, block + size);
    return ArmingCheck::Accepted;
}

}  // namespace KovraHardware
