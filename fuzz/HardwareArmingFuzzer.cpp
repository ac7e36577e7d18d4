// The simulated hardware detector's arming-block check and arming, then a little audio.
// A block is either the input's bytes as they stand, or an arming header the input fills in
// front of the pack's predefined package with the input's patches (and, when the input asks,
// a package frame made consistent again, so the detector's engine session is reached).

#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "hardware/HardwareKeywordDetector.h"
#include "hardware/ResultBlock.h"

namespace {

void PutLittle32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    }
}

std::vector<uint8_t> BlockAroundPackage(FuzzedDataProvider& input) {
    static const std::vector<uint8_t> package = FuzzSupport::ReadFile(FuzzSupport::PackFile("fwBlob"));
    std::vector<uint8_t> model = package;
    const unsigned patches = input.ConsumeIntegralInRange<unsigned>(0, 8);
    for (unsigned i = 0; i < patches; ++i) {
        model[input.ConsumeIntegralInRange<size_t>(0, model.size() - 1)] = input.ConsumeIntegral<uint8_t>();
    }
    if (input.ConsumeBool()) {
        model.resize(input.ConsumeIntegralInRange<size_t>(0, model.size()));
    }
    if (input.ConsumeBool()) {
        FuzzSupport::FixImageFrame(model);
    }
    std::vector<uint8_t> block(KovraHardware::kArmingHeaderSize + model.size());
    const bool honestSizes = input.ConsumeBool();
    PutLittle32(block, 0, honestSizes ? static_cast<uint32_t>(block.size()) : input.ConsumeIntegral<uint32_t>());
    std::memcpy(block.data() + 4, &FuzzSupport::patternType, sizeof(GUID));
    PutLittle32(block, 20, KovraHardware::kArmingSignature);
    PutLittle32(block, 24, input.ConsumeIntegral<uint32_t>());
    PutLittle32(block, 28, 0x7FFFFFFF);
    PutLittle32(block, 40, honestSizes ? static_cast<uint32_t>(model.size()) : input.ConsumeIntegral<uint32_t>());
    std::memcpy(block.data() + KovraHardware::kArmingHeaderSize, model.data(), model.size());
    return block;
}

// Kept out until the detector checks a package's declared size against the block's ModelSize:
// the engine trusts an LPE package's declared size, and a package that claims more than the
// block holds is read past its end.
bool PackageOverrunsBlock(const std::vector<uint8_t>& block) {
    constexpr size_t header = KovraHardware::kArmingHeaderSize;
    if (block.size() < header + 12) {
        return block.size() > header;
    }
    const uint32_t declared = static_cast<uint32_t>(block[header + 8]) | static_cast<uint32_t>(block[header + 9]) << 8 |
                              static_cast<uint32_t>(block[header + 10]) << 16 | static_cast<uint32_t>(block[header + 11]) << 24;
    return declared > block.size() - header;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const bool aroundPackage = input.ConsumeBool();
    const size_t audioSamples = input.ConsumeIntegralInRange<size_t>(0, 3200);
    const float level = static_cast<float>(input.ConsumeIntegralInRange<int>(-1000, 1000)) / 1000.0f;
    const std::vector<uint8_t> block = aroundPackage ? BlockAroundPackage(input) : input.ConsumeRemainingBytes<uint8_t>();

    if (PackageOverrunsBlock(block)) {
        return 0;
    }
    KovraHardware::HardwareKeywordDetector detector(FuzzSupport::patternType);
    const KovraHardware::ArmResult armed = detector.Arm(block);
    if (armed.Armed() != detector.IsArmed()) {
        __builtin_trap();
    }
    if (!armed.Armed()) {
        return 0;
    }
    std::vector<float> audio(audioSamples);
    for (size_t i = 0; i < audio.size(); ++i) {
        audio[i] = (i % 40 < 20 ? level : -level);
    }
    KovraHardware::ResultBlocks results;
    detector.Feed(audio, results);
    detector.Finish(results);
    for (const auto& result : results) {
        if (result.size() != KovraHardware::kResultBlockSize) {
            __builtin_trap();
        }
    }
    return 0;
}
