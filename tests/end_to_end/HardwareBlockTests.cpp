// The simulated detector's side of the two hardware blocks: which arming blocks it accepts,
// and the result block laid out byte for byte as the adapter reads it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <vector>

#include "formats/ArmingPattern.h"
#include "formats/DetectionResult.h"
#include "hardware/ArmingBlock.h"
#include "hardware/PackageConstants.h"
#include "hardware/ResultBlock.h"

using namespace KovraHardware;
using namespace KovraFormats;

namespace {

// All sixteen bytes differ from one another, so a GUID copied to the wrong place or in the wrong
// order shows up in the byte comparison below.
constexpr GUID kPattern = {0x11223344u, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, 0x01}};
// Differs from kPattern in the last byte only, so a comparison that stops short of sixteen bytes
// would take the two for equal.
constexpr GUID kOtherPattern = {0x11223344u, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, 0x02}};

// Writes little-endian whatever the host's byte order: 0x01020304 becomes 04 03 02 01. The four
// bytes must exist already, since the vector is not grown.
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// A block as the adapter lays it out, with a model of `modelSize` bytes beginning "KWOV" and
// declaring that size, as an LPE package does.
std::vector<uint8_t> MakeArmingBlock(uint32_t modelSize = 16, int32_t threshold = 512) {
    // With the defaults this is 44 + 16 = 60 bytes. Starting from zeros means that header bytes
    // not written below stay 0.
    std::vector<uint8_t> block(kArmingHeaderSize + modelSize, 0);
    Put32(block, 0, static_cast<uint32_t>(block.size()));
    std::memcpy(block.data() + 4, &kPattern, sizeof kPattern);
    Put32(block, 20, kArmingSignature);
    // The cast keeps the bit pattern of a negative threshold: -300 is stored as 0xFFFFFED4 and has
    // to be read back as signed.
    Put32(block, 24, static_cast<uint32_t>(threshold));
    Put32(block, 28, 0x7FFFFFFFu);
    Put32(block, 40, modelSize);
    const char* magic = "KWOV";
    for (uint32_t i = 0; i < modelSize; ++i) {
        // After the magic, each byte holds its own index, so a model copied from a shifted start
        // does not compare equal.
        block[kArmingHeaderSize + i] = i < 4 ? static_cast<uint8_t>(magic[i]) : static_cast<uint8_t>(i);
    }
    // The package's own size field takes bytes 8 to 11 of the model, so a shorter model has no
    // room for it. It overwrites the index bytes put there by the loop.
    if (modelSize >= 12) {
        Put32(block, kArmingHeaderSize + 8, modelSize);
    }
    return block;
}

// A case is a change made to an intact block plus the verdict it must lead to. The name becomes
// part of the gtest name, so it has to be unique and made of letters, digits or underscores.
struct ArmingCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;
    ArmingCheck expected;
};

// By name: gtest would otherwise print the case's bytes, padding included.
void PrintTo(const ArmingCase& armingCase, std::ostream* out) { *out << armingCase.name; }

class ArmingBlockChecks : public ::testing::TestWithParam<ArmingCase> {};

TEST_P(ArmingBlockChecks, RefusesWhatIsNotTheAdaptersBlock) {
    std::vector<uint8_t> block = MakeArmingBlock();
    GetParam().spoil(block);
    ArmingPattern pattern;
    // A value that the block does not contain (it carries 512), so a threshold written before the
    // refusal would be noticed.
    pattern.kpdThreshold = -7;
    EXPECT_EQ(ReadArmingBlock(block, kPattern, pattern), GetParam().expected);
    if (GetParam().expected != ArmingCheck::Accepted) {
        EXPECT_EQ(pattern.kpdThreshold, -7) << "a refused block leaves the pattern untouched";
        EXPECT_TRUE(pattern.model.empty());
    }
}

// The cases change the intact 60-byte block, whose model size is 16. Dropping the last byte leaves
// 59 bytes against a size field of 60. ModelSizeHuge also covers a sum that wraps: 44 + 0xFFFFFFFF
// in 32 bits is 43.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArmingBlockChecks,
    ::testing::Values(
        ArmingCase{"Intact", [](std::vector<uint8_t>&) {}, ArmingCheck::Accepted},
        ArmingCase{"FewerBytesThanTheHeader", [](std::vector<uint8_t>& b) { b.resize(43); }, ArmingCheck::TooShort},
        ArmingCase{"SizeFieldBelowTheHeader", [](std::vector<uint8_t>& b) { Put32(b, 0, 43); }, ArmingCheck::TooShort},
        ArmingCase{"SizeFieldBeyondTheData", [](std::vector<uint8_t>& b) { Put32(b, 0, static_cast<uint32_t>(b.size() + 1)); },
                   ArmingCheck::SizeBeyondData},
        ArmingCase{"TruncatedInTransfer", [](std::vector<uint8_t>& b) { b.pop_back(); }, ArmingCheck::SizeBeyondData},
        ArmingCase{"OtherPatternType", [](std::vector<uint8_t>& b) { std::memcpy(b.data() + 4, &kOtherPattern, 16); },
                   ArmingCheck::WrongPatternType},
        ArmingCase{"SignatureByteSwapped", [](std::vector<uint8_t>& b) { Put32(b, 20, 0x010055AAu); },
                   ArmingCheck::WrongSignature},
        ArmingCase{"ModelSizeOneShort", [](std::vector<uint8_t>& b) { Put32(b, 40, 15); }, ArmingCheck::ModelSizeMismatch},
        ArmingCase{"ModelSizeHuge", [](std::vector<uint8_t>& b) { Put32(b, 40, 0xFFFFFFFFu); }, ArmingCheck::ModelSizeMismatch},
        ArmingCase{"ModelNotAPackage", [](std::vector<uint8_t>& b) { b[kArmingHeaderSize + 3] = 'X'; }, ArmingCheck::NotAPackage},
        ArmingCase{"NoModelAtAll",
                   [](std::vector<uint8_t>& b) {
                       // The block shrinks to its 44 header bytes and both size fields are made to
                       // agree, so only the absent magic is left to object to.
                       b.resize(kArmingHeaderSize);
                       Put32(b, 0, kArmingHeaderSize);
                       Put32(b, 40, 0);
                   },
                   ArmingCheck::NotAPackage},
        // A user model or fwBlob cut short: the block is consistent, the package inside is not.
        ArmingCase{"PackageCutShort",
                   [](std::vector<uint8_t>& b) {
                       // The block becomes 56 bytes and its fields say 56 and 12, while the
                       // package inside still declares 16.
                       b.resize(b.size() - 4);
                       Put32(b, 0, static_cast<uint32_t>(b.size()));
                       Put32(b, 40, static_cast<uint32_t>(b.size() - kArmingHeaderSize));
                   },
                   ArmingCheck::DamagedPackage},
        ArmingCase{"PackageDeclaresLessThanItHolds",
                   [](std::vector<uint8_t>& b) { Put32(b, kArmingHeaderSize + 8, 12); }, ArmingCheck::DamagedPackage},
        ArmingCase{"PackageOnlyItsMagic",
                   [](std::vector<uint8_t>& b) {
                       // Four bytes of model hold the magic but end before the package's size
                       // field at offset 8.
                       b.resize(kArmingHeaderSize + 4);
                       Put32(b, 0, static_cast<uint32_t>(b.size()));
                       Put32(b, 40, 4);
                   },
                   ArmingCheck::DamagedPackage},
        ArmingCase{"PackageShorterThanItsHeader",
                   [](std::vector<uint8_t>& b) {
                       // Here the sizes agree at both levels, 56 for the block and 12 for the
                       // package. The refusal must therefore come from the package being too short
                       // in itself.
                       b.resize(kArmingHeaderSize + 12);
                       Put32(b, 0, static_cast<uint32_t>(b.size()));
                       Put32(b, 40, 12);
                       Put32(b, kArmingHeaderSize + 8, 12);
                   },
                   ArmingCheck::DamagedPackage}),
    [](const ::testing::TestParamInfo<ArmingCase>& info) { return std::string(info.param.name); });

TEST(ArmingBlock, AcceptedBlockGivesItsThresholdAndExactlyItsModelBytes) {
    // The size field says 44 + 20 = 64 and keeps saying so when the vector grows to 72 below. The
    // reader has to go by the field and not by the vector's length.
    std::vector<uint8_t> block = MakeArmingBlock(20, -300);
    block.resize(block.size() + 8, 0xEE);  // bytes the host handed over beyond Size are not the model
    ArmingPattern pattern;
    ASSERT_EQ(ReadArmingBlock(block, kPattern, pattern), ArmingCheck::Accepted);
    EXPECT_EQ(pattern.kpdThreshold, -300);
    EXPECT_EQ(pattern.model, std::vector<uint8_t>(block.begin() + 44, block.begin() + 64));
}

TEST(ResultBlock, LaidOutAsTheAdapterReadsIt) {
    DetectionReport report;
    // No byte value occurs twice in the two times, so a swapped byte order or exchanged fields
    // cannot go unnoticed.
    report.keywordStart = 0x0102030405060708ull;
    report.keywordEnd = 0x1112131415161718ull;
    report.keywordId = 1;
    report.score = 2.5f;  // 640 = 0x0280
    const std::vector<uint8_t> block = WriteResultBlock(kPattern, report);

    // Built from literal offsets and not with the reader, so that matching mistakes in writer and
    // reader cannot cancel out. Bytes not set below, such as 20 to 27 and 54 to 59, must be zero.
    std::vector<uint8_t> expected(60, 0);
    Put32(expected, 0, 60);
    std::memcpy(expected.data() + 4, &kPattern, 16);
    // The times are little-endian, lowest byte first, unlike the score further down.
    const uint8_t start[] = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
    const uint8_t end[] = {0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11};
    std::memcpy(expected.data() + 28, start, 8);
    std::memcpy(expected.data() + 36, end, 8);
    expected[48] = 0x01;
    expected[52] = 0x02;  // big-endian: high byte first
    expected[53] = 0x80;
    EXPECT_EQ(block, expected);

    // The same bytes are then read back, which ties the reader to the layout just confirmed. The
    // span's fixed extent requires exactly 60 bytes.
    const ResultBlockFields fields = ReadResultBlock(std::span<const uint8_t, kResultBlockSize>(block.data(), 60));
    EXPECT_EQ(fields.size, 60u);
    EXPECT_EQ(fields.keywordStart, report.keywordStart);
    EXPECT_EQ(fields.keywordEnd, report.keywordEnd);
    EXPECT_EQ(fields.keywordId, 1);
    EXPECT_EQ(fields.kpdScore, 640);
}

// One sample at 16 kHz lasts 625 units of 100 ns, so 160 samples make 160 * 625 = 100000.
TEST(ResultBlock, TimesAreHundredNanosecondUnitsOf16kHzSamples) {
    EXPECT_EQ(SamplesToHundredNanoseconds(16000), 10000000u);  // one second
    EXPECT_EQ(SamplesToHundredNanoseconds(160), 100000u);      // one 10 ms frame
}

// An LPE-style image: 16-byte frame, then chunks padded to 4 bytes.
std::vector<uint8_t> MakeImage(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks) {
    std::vector<uint8_t> image(16, 0);
    std::memcpy(image.data(), "KWOV", 4);
    for (const auto& [tag, payload] : chunks) {
        const size_t at = image.size();
        // Eight bytes of tag and length, the payload, then padding: 3 payload bytes get 1 more,
        // and the outer remainder turns 4 into 0 for a length that already fits.
        image.resize(at + 8 + payload.size() + (4 - payload.size() % 4) % 4, 0);
        std::memcpy(image.data() + at, tag.data(), 4);
        // The length field states the payload without its padding, so whoever walks the chunks has
        // to round up to find the next one.
        Put32(image, at + 4, static_cast<uint32_t>(payload.size()));
        std::copy(payload.begin(), payload.end(), image.begin() + static_cast<long>(at + 8));
    }
    // Written last because the total is known only once all chunks are in place.
    Put32(image, 8, static_cast<uint32_t>(image.size()));
    return image;
}

// The refractory count sits at payload offset 4, between two other fields, so reading a neighbour
// by mistake gives 1 or 20 and not the expected value.
std::vector<uint8_t> Detc(uint32_t refractory) {
    std::vector<uint8_t> payload(12, 0);
    Put32(payload, 0, 1);
    Put32(payload, 4, refractory);
    Put32(payload, 8, 20);
    return payload;
}

TEST(PackageConstants, RefractoryFromDetcBehindOddLengthChunk) {
    // The three bytes of "hey" are padded to four, which puts DETC at 16 + 8 + 4 = 28. A walk that
    // skipped only the stated length would look for it at 27.
    const auto image = MakeImage({{"PHRS", {'h', 'e', 'y'}}, {"DETC", Detc(37)}});
    EXPECT_EQ(ReadPackageConstants(image).refractoryFrames, 37u);
}

TEST(PackageConstants, DefaultsWithoutDetcOrWhenTheWalkLeavesTheImage) {
    EXPECT_EQ(ReadPackageConstants(MakeImage({{"PHRS", {'a'}}})).refractoryFrames, 100u);

    auto lying = MakeImage({{"PHRS", {'a'}}, {"DETC", Detc(37)}});
    // Offset 20 is the first chunk's length field, behind the 16-byte frame and the tag. The valid
    // DETC after it must not be found by other means.
    Put32(lying, 20, 0x7FFFFFF0u);  // first chunk claims far more than the image holds
    EXPECT_EQ(ReadPackageConstants(lying).refractoryFrames, 100u);

    auto cut = MakeImage({{"DETC", Detc(37)}});
    // The image is 36 bytes and 24 is where the DETC chunk's own header ends. The payload is still
    // in memory, yet lies beyond the declared size and must not be used.
    Put32(cut, 8, 24);  // the declared size ends inside DETC
    EXPECT_EQ(ReadPackageConstants(cut).refractoryFrames, 100u);

    // Eight bytes end before the size field at offset 8, so the length has to be checked before
    // that field is read.
    EXPECT_EQ(ReadPackageConstants(std::vector<uint8_t>(8, 0)).refractoryFrames, 100u);
}

}  // namespace
