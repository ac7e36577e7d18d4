// The simulated detector against the real engine and the real adapter: what it does with a
// block it cannot use, and that its result blocks read back through ParseDetectionResultData.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "KeywordDetectorAdapter.h"
#include "end_to_end/ArmingBlockBuilder.h"
#include "hardware/ArmingBlock.h"
#include "hardware/HardwareKeywordDetector.h"
#include "hardware/ResultBlock.h"
#include "support/CapturingLogger.h"
#include "support/RegistrySettings.h"

using namespace KovraHardware;

namespace {

constexpr GUID kPattern = {0x0A0B0C0Du, 0x1111, 0x2222, {0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0x00}};

std::vector<uint8_t> BlockAround(const std::vector<uint8_t>& model) { return ArmingBlockAround(kPattern, model); }

TEST(HardwareDetector, RefusedBlockNeverReachesTheEngineAndLeavesItDeaf) {
    HardwareKeywordDetector detector(kPattern);
    std::vector<uint8_t> block = BlockAround({'K', 'W', 'O', 'V', 0, 0, 0, 0});
    // Byte 20 is the first of the signature, and flipping all its bits is certain to change it.
    // The rest of the block keeps its layout, so the signature decides.
    block[20] ^= 0xFF;
    const ArmResult result = detector.Arm(block);
    EXPECT_EQ(result.check, ArmingCheck::WrongSignature);
    // The status is 0 because the engine was not asked. A status of 0 alone therefore does not
    // mean armed; the check has to be looked at as well.
    EXPECT_EQ(result.engineStatus, 0);
    EXPECT_FALSE(detector.IsArmed());
    ResultBlocks results;
    // Feeding or finishing without an armed engine must report an error, so that a refused block
    // cannot pass for mere silence.
    EXPECT_NE(detector.Feed(std::vector<float>(1600, 0.0f), results), 0);
    EXPECT_NE(detector.Finish(results), 0);
    EXPECT_TRUE(results.empty());
}

TEST(HardwareDetector, DamagedPackageIsRefusedByTheEngineWithItsStatus) {
    // "KWOV" and a plausible size, but no valid checksum or chunks.
    std::vector<uint8_t> model(64, 0);
    std::memcpy(model.data(), "KWOV", 4);
    model[4] = 1;
    // The declared 64 equals the vector's length, so the block check lets the package through and
    // the engine is the one to refuse it.
    model[8] = 64;
    HardwareKeywordDetector detector(kPattern);
    const ArmResult result = detector.Arm(BlockAround(model));
    EXPECT_EQ(result.check, ArmingCheck::Accepted);
    EXPECT_EQ(result.engineStatus, 5);  // invalid image
    // Armed takes both stages: the block was accepted, but the engine's status 5 keeps this false.
    EXPECT_FALSE(result.Armed());
    EXPECT_FALSE(detector.IsArmed());
}

class ResultThroughAdapter : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the adapter goes before the logger it was given a
    // pointer to and before the registry settings.
    RegistrySettings registry;
    CapturingLogger logger;
    // Parsing needs no configuration: an adapter whose configuration failed still parses.
    std::unique_ptr<KeywordDetectorAdapterImplementation::IKovraKeywordDetectorAdapterImpl,
                    KeywordDetectorAdapterImplementation::AdapterCustomDeleter>
        adapter = KeywordDetectorAdapterImplementation::CreateKeywordDetectorAdapterImpl(
            &logger, "no-such-folder/configuration.xml", "test", kPattern);
};

TEST_F(ResultThroughAdapter, EveryFieldArrivesWhereTheAdapterReadsIt) {
    DetectionReport report;
    // 110400 samples at 625 units each give the 69000000 expected below, and 126400 give 79000000.
    report.keywordStart = SamplesToHundredNanoseconds(110400);  // 6.9 s
    report.keywordEnd = SamplesToHundredNanoseconds(126400);    // 7.9 s
    report.score = 3.25f;                                       // 832 in 1/256
    const std::vector<uint8_t> block = WriteResultBlock(kPattern, report);

    IStream* stream = nullptr;
    // With TRUE, the stream frees its memory on the final Release. It stays empty, which is how
    // the adapter is told that no model was armed.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    // The outputs start with values other than the expected ones, so one that the adapter leaves
    // unwritten fails its comparison.
    int32_t keyword = -1;
    uint16_t language = 1;
    BOOL user = TRUE;
    uint64_t start = 0;
    uint64_t end = 0;
    // Drops what creating the adapter logged, so the checks below see only the lines of this
    // parse.
    logger.Clear();
    EXPECT_EQ(
        adapter->ParseDetectionResultData(stream, reinterpret_cast<const SOUNDDETECTOR_PATTERNHEADER*>(block.data()),
                                          &keyword, &language, &user, &start, &end),
        S_OK);
    stream->Release();
    EXPECT_EQ(keyword, 1);
    EXPECT_EQ(language, 0) << "nothing was armed";
    EXPECT_EQ(user, FALSE);
    EXPECT_EQ(start, 69000000u);
    EXPECT_EQ(end, 79000000u);
    EXPECT_TRUE(logger.Contains("[ParseDetectionResultData] KeywordIdFw (1), KPD score (832)."));
    EXPECT_FALSE(logger.Contains("[ParseDetectionResultData] Invalid KeywordId: 0."));
}

TEST_F(ResultThroughAdapter, BlockForAnotherPatternTypeIsRefused) {
    // Only one byte differs from kPattern (0x0E in place of 0x0D), and the block is otherwise
    // written by the same function as the one accepted above.
    constexpr GUID other = {0x0A0B0C0Eu, 0x1111, 0x2222, {0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0x00}};
    const std::vector<uint8_t> block = WriteResultBlock(other, DetectionReport{});
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    int32_t keyword = 0;
    uint16_t language = 0;
    BOOL user = FALSE;
    uint64_t start = 0;
    uint64_t end = 0;
    EXPECT_EQ(
        adapter->ParseDetectionResultData(stream, reinterpret_cast<const SOUNDDETECTOR_PATTERNHEADER*>(block.data()),
                                          &keyword, &language, &user, &start, &end),
        E_INVALIDARG);
    stream->Release();
}

}  // namespace
