#include "hardware/ArmingBlock.h"

#include <cstring>

#include "hardware/ByteOrder.h"
#include "hardware/GuidBytes.h"

namespace KovraHardware {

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
    }
    return "arming block refused";
}

ArmingCheck ReadArmingBlock(std::span<const uint8_t> data, const GUID& supportedPatternType, ArmingPattern& pattern) {
    if (data.size() < kArmingHeaderSize) {
        return ArmingCheck::TooShort;
    }
    const uint8_t* block = data.data();
    const uint32_t size = ReadLittle32(block);
    if (size < kArmingHeaderSize) {
        return ArmingCheck::TooShort;
    }
    if (size > data.size()) {
        return ArmingCheck::SizeBeyondData;
    }
    if (!SameGuid(ReadGuid(block + 4), supportedPatternType)) {
        return ArmingCheck::WrongPatternType;
    }
    if (ReadLittle32(block + 20) != kArmingSignature) {
        return ArmingCheck::WrongSignature;
    }
    const uint32_t modelSize = ReadLittle32(block + 40);
    if (modelSize != size - kArmingHeaderSize) {
        return ArmingCheck::ModelSizeMismatch;
    }
    if (modelSize < 4 || std::memcmp(block + kArmingHeaderSize, "KWOV", 4) != 0) {
        return ArmingCheck::NotAPackage;
    }
    pattern.kpdThreshold = static_cast<int32_t>(ReadLittle32(block + 24));
    pattern.model.assign(block + kArmingHeaderSize, block + size);
    return ArmingCheck::Accepted;
}

}  // namespace KovraHardware
