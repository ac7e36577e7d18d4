// When the simulated detector fires and what times it reports, with a small random-weight
// package so the timing does not depend on a trained model.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "images/Models.h"
#include "TestModels.h"
#include "end_to_end/ArmingBlockBuilder.h"
#include "formats/DetectionResult.h"
#include "hardware/ArmingBlock.h"
#include "hardware/HardwareKeywordDetector.h"
#include "hardware/ResultBlock.h"

using namespace KovraHardware;
using namespace KovraFormats;

namespace {

constexpr GUID kPattern = {0x5A5A0001u, 0x0002, 0x0003, {4, 5, 6, 7, 8, 9, 10, 11}};
constexpr uint32_t kRefractory = 25;
constexpr uint64_t kFrameUnits = 100000;  // one 10 ms frame in 100 ns units

std::vector<uint8_t> Package() {
    Kwov::LpePackage package;
    package.acoustic = Kwov::Fixtures::RandomAcoustic(7);
    package.hasHead = true;
    package.head = Kwov::Fixtures::RandomHead(8);
    package.detection.refractoryFrames = kRefractory;
    package.detection.flushTailFrames = 0;
    return Kwov::SerializeLpePackage(package);
}

std::vector<uint8_t> Block(int32_t threshold) { return ArmingBlockAround(kPattern, Package(), threshold); }

// A user model or fwBlob cut short still begins "KWOV" and declares its full size; the engine,
// which has no length, would read past the cut.
TEST(HardwareDetector, PackageCutShortIsRefusedBeforeTheEngineReadsIt) {
    const std::vector<uint8_t> whole = Package();
    for (const size_t length : {size_t{100}, size_t{12}, whole.size() - 4, size_t{4}}) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(length));
        HardwareKeywordDetector detector(kPattern);
        const ArmResult result = detector.Arm(ArmingBlockAround(kPattern, cut));
        EXPECT_EQ(result.check, ArmingCheck::DamagedPackage) << length;
        EXPECT_FALSE(detector.IsArmed()) << length;
    }
    HardwareKeywordDetector detector(kPattern);
    EXPECT_TRUE(detector.Arm(ArmingBlockAround(kPattern, whole)).Armed());
}

std::vector<float> Audio(size_t samples) {
    const std::vector<int16_t> noise = Kwov::Fixtures::Noise(samples, 0.01, 3);
    std::vector<float> audio(samples);
    for (size_t i = 0; i < samples; ++i) {
        audio[i] = static_cast<float>(noise[i]) / 32768.0f;
    }
    return audio;
}

std::vector<uint64_t> Ends(const ResultBlocks& results) {
    std::vector<uint64_t> ends;
    for (const auto& result : results) {
        ends.push_back(
            ReadResultBlock(std::span<const uint8_t, kResultBlockSize>(result.data(), kResultBlockSize)).keywordEnd);
    }
    return ends;
}

// Feeds the audio in pieces of `piece` samples, then ends it.
ResultBlocks Listen(HardwareKeywordDetector& detector, const std::vector<float>& audio, size_t piece) {
    ResultBlocks results;
    for (size_t at = 0; at < audio.size(); at += piece) {
        const size_t count = std::min(piece, audio.size() - at);
        EXPECT_EQ(detector.Feed(std::span<const float>(audio.data() + at, count), results), 0);
    }
    EXPECT_EQ(detector.Finish(results), 0);
    return results;
}

TEST(HardwareDetectorTiming, FiresOncePerRefractoryPeriodAtTheEndOfItsFrame) {
    HardwareKeywordDetector detector(kPattern);
    ASSERT_TRUE(detector.Arm(Block(std::numeric_limits<int32_t>::min())).Armed());
    const ResultBlocks results = Listen(detector, Audio(16000), 16000);
    // Every score passes: frames 0, 26, 52 and 78 of the 100, each deaf for the next 25.
    EXPECT_EQ(Ends(results),
              (std::vector<uint64_t>{1 * kFrameUnits, 27 * kFrameUnits, 53 * kFrameUnits, 79 * kFrameUnits}));
    for (const auto& result : results) {
        const auto fields =
            ReadResultBlock(std::span<const uint8_t, kResultBlockSize>(result.data(), kResultBlockSize));
        EXPECT_LT(fields.keywordStart, fields.keywordEnd);
        EXPECT_EQ(fields.keywordId, 1);
        EXPECT_EQ(fields.size, 60u);
    }
}

TEST(HardwareDetectorTiming, NothingAboveTheHighestThreshold) {
    HardwareKeywordDetector detector(kPattern);
    ASSERT_TRUE(detector.Arm(Block(std::numeric_limits<int32_t>::max())).Armed());
    EXPECT_TRUE(Listen(detector, Audio(16000), 16000).empty());
}

TEST(HardwareDetectorTiming, HowTheAudioIsCutDoesNotMatter) {
    const std::vector<float> audio = Audio(12345);
    HardwareKeywordDetector whole(kPattern);
    HardwareKeywordDetector pieces(kPattern);
    ASSERT_TRUE(whole.Arm(Block(std::numeric_limits<int32_t>::min())).Armed());
    ASSERT_TRUE(pieces.Arm(Block(std::numeric_limits<int32_t>::min())).Armed());
    const ResultBlocks once = Listen(whole, audio, audio.size());
    EXPECT_EQ(Listen(pieces, audio, 37), once);
    // 12345 samples end inside frame 77: a last detection there ends at the audio's end.
    EXPECT_LE(Ends(once).back(), SamplesToHundredNanoseconds(12345));
}

TEST(HardwareDetectorTiming, ArmingAgainRestartsTheClock) {
    HardwareKeywordDetector detector(kPattern);
    ASSERT_TRUE(detector.Arm(Block(std::numeric_limits<int32_t>::min())).Armed());
    Listen(detector, Audio(8000), 8000);
    ASSERT_TRUE(detector.Arm(Block(std::numeric_limits<int32_t>::min())).Armed());
    const ResultBlocks again = Listen(detector, Audio(1600), 1600);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(Ends(again).front(), kFrameUnits);
}

}  // namespace
