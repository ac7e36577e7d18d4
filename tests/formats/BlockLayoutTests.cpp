// The hardware blocks' layout as bytes: each expected block is written out by hand here, so the
// shared writers and readers are checked against the layout rather than against themselves.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "formats/ArmingPattern.h"
#include "formats/ByteOrder.h"
#include "formats/DetectionResult.h"
#include "formats/GuidBytes.h"

using namespace KovraFormats;

namespace {

// All sixteen bytes differ, so a swapped or shifted byte in any field breaks a comparison. Data1
// 0x11223344 has to come out as 44 33 22 11, while the eight bytes of Data4 keep their order.
constexpr GUID kPattern = {0x11223344u, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, 0x01}};
const std::vector<uint8_t> kPatternBytes = {0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 0x88, 0x77,
                                            0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, 0x01};

// Overwrites in place and never grows the block. The copy has no bounds check, so at plus the
// length of bytes must stay within block.size(). Positions not placed keep the fill value of the
// expected block, which is zero in the tests below.
void Place(std::vector<uint8_t>& block, size_t at, const std::vector<uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), block.begin() + static_cast<std::ptrdiff_t>(at));
}

TEST(ByteOrder, LittleEndianLowByteFirstBigEndianHighByteFirst) {
    std::array<uint8_t, 8> bytes{};
    WriteLittle32(bytes.data(), 0x01020304u);
    // The four zeros behind the value show that the 32-bit write touches four bytes only.
    EXPECT_EQ(bytes, (std::array<uint8_t, 8>{4, 3, 2, 1, 0, 0, 0, 0}));
    WriteLittle64(bytes.data(), 0x0102030405060708ull);
    EXPECT_EQ(bytes, (std::array<uint8_t, 8>{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(ReadLittle64(bytes.data()), 0x0102030405060708ull);
    // Bytes 1 to 4 hold 7, 6, 5, 4 after the 64-bit write, which read low byte first as
    // 0x04050607.
    EXPECT_EQ(ReadLittle32(bytes.data() + 1), 0x04050607u);  // no alignment needed
    EXPECT_EQ(ReadLittle16(bytes.data()), 0x0708);
    WriteBig16(bytes.data(), 0x0102);
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[1], 0x02);
    EXPECT_EQ(ReadBig16(bytes.data()), 0x0102);
    WriteLittle16(bytes.data(), 0x0102);
    EXPECT_EQ(bytes[0], 0x02);
    EXPECT_EQ(bytes[1], 0x01);
}

TEST(GuidBytes, DataOneToThreeLittleEndianThenDataFourAsIs) {
    std::vector<uint8_t> bytes(kGuidSize, 0);
    WriteGuid(bytes.data(), kPattern);
    EXPECT_EQ(bytes, kPatternBytes);
    EXPECT_TRUE(SameGuid(ReadGuid(kPatternBytes.data()), kPattern));

    GUID other = kPattern;
    // Only the very last byte changes, so a comparison that stopped early would still call the two
    // equal.
    other.Data4[7] = 0x02;
    EXPECT_FALSE(SameGuid(other, kPattern));
}

TEST(ArmingPattern, HeaderLaidOutFieldByField) {
    std::vector<uint8_t> block(kArmingHeaderSize, 0xEE);  // every byte is written, padding included
    // The size field counts the 12 model bytes that follow the 44-byte header, hence 56 at offset
    // 0, though this block holds the header alone.
    WriteArmingHeader(block.data(), 44 + 12, kPattern, -300, 12);

    std::vector<uint8_t> expected(44, 0);
    Place(expected, 0, {56, 0, 0, 0});
    Place(expected, 4, kPatternBytes);
    Place(expected, 20, {0x01, 0x00, 0x55, 0xAA});
    // In two's complement -300 is 0xFFFFFED4, stored low byte first.
    Place(expected, 24, {0xD4, 0xFE, 0xFF, 0xFF});  // -300
    // The caller passes no value for this field: the writer puts 0x7FFFFFFF there itself. Offsets
    // 32 to 39 have to be zero.
    Place(expected, 28, {0xFF, 0xFF, 0xFF, 0x7F});
    Place(expected, 40, {12, 0, 0, 0});
    EXPECT_EQ(block, expected);

    const ArmingHeader header = ReadArmingHeader(expected.data());
    EXPECT_EQ(header.size, 56u);
    EXPECT_TRUE(SameGuid(header.patternType, kPattern));
    EXPECT_EQ(header.signature, kArmingSignature);
    EXPECT_EQ(header.kpdThreshold, -300);
    EXPECT_EQ(header.modelSize, 12u);
}

TEST(DetectionResult, BlockLaidOutFieldByField) {
    const ResultBlockFields fields{60, kPattern, 0x0102030405060708ull, 0x1112131415161718ull, 1, 0x0280};
    std::vector<uint8_t> block(kResultBlockSize, 0xEE);
    WriteResultBlock(std::span<uint8_t, kResultBlockSize>(block.data(), kResultBlockSize), fields);

    // Offsets 20 to 27, 44 to 47, 50 to 51 and 54 to 59 get no Place call, so the writer must have
    // cleared the 0xEE there.
    std::vector<uint8_t> expected(60, 0);
    Place(expected, 0, {60, 0, 0, 0});
    Place(expected, 4, kPatternBytes);
    Place(expected, 28, {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01});
    Place(expected, 36, {0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11});
    Place(expected, 48, {0x01, 0x00});
    Place(expected, 52, {0x02, 0x80});  // big-endian: high byte first
    EXPECT_EQ(block, expected);

    const ResultBlockFields read = ReadResultBlock(std::span<const uint8_t, kResultBlockSize>(expected.data(), 60));
    EXPECT_EQ(read.size, 60u);
    EXPECT_TRUE(SameGuid(read.patternType, kPattern));
    EXPECT_EQ(read.keywordStart, fields.keywordStart);
    EXPECT_EQ(read.keywordEnd, fields.keywordEnd);
    EXPECT_EQ(read.keywordId, 1);
    // 0x0280 is 2 * 256 + 128 = 640; read low byte first, the same two bytes would give 0x8002, or
    // 32770.
    EXPECT_EQ(read.kpdScore, 640);
}

}  // namespace
