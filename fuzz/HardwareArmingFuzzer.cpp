// The simulated hardware detector's arming-block check and arming, then a little audio.
// A block is either the input's bytes as they stand, or an arming header the input fills in
// front of the pack's predefined package with the input's patches (and, when the input asks,
// a package frame made consistent again, so the detector's engine session is reached).

#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <vector>

#include "formats/ArmingPattern.h"
#include "formats/DetectionResult.h"
#include "fuzz/FuzzSupport.h"
#include "hardware/HardwareKeywordDetector.h"

namespace {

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
    std::vector<uint8_t> block(KovraFormats::kArmingHeaderSize + model.size());
    const bool honestSizes = input.ConsumeBool();
    const uint32_t blockSize = honestSizes ? static_cast<uint32_t>(block.size()) : input.ConsumeIntegral<uint32_t>();
    const uint32_t modelSize = honestSizes ? static_cast<uint32_t>(model.size()) : input.ConsumeIntegral<uint32_t>();
    KovraFormats::WriteArmingHeader(block.data(), blockSize, FuzzSupport::patternType, input.ConsumeIntegral<int32_t>(),
                                    modelSize);
    std::memcpy(block.data() + KovraFormats::kArmingHeaderSize, model.data(), model.size());
    return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const bool aroundPackage = input.ConsumeBool();
    const size_t audioSamples = input.ConsumeIntegralInRange<size_t>(0, 3200);
    const float level = static_cast<float>(input.ConsumeIntegralInRange<int>(-1000, 1000)) / 1000.0f;
    const std::vector<uint8_t> block =
        aroundPackage ? BlockAroundPackage(input) : input.ConsumeRemainingBytes<uint8_t>();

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
        if (result.size() != KovraFormats::kResultBlockSize) {
            __builtin_trap();
        }
    }
    return 0;
}
