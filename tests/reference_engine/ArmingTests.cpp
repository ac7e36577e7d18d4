// Arming with the pack's predefined model and with a stored model the adapter does not read.

#include "reference_engine/EngineImage.h"
#include "reference_engine/ReferenceEngineFixture.h"

namespace {

constexpr size_t headerSize = 44;

TEST_F(ReferenceEngineTest, AnEmptyStreamArmsThePredefinedModelWithItsThreshold) {
    StreamHolder stream(NewHGlobalStream());
    const std::vector<uint8_t> fwBlob = pack.Read("fwBlob");
    const std::optional<EngineImage> image = ParseEngineImage(fwBlob);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->magic, "KWOV");
    EXPECT_EQ(image->Kind(), 1u);

    const std::vector<uint8_t> block = Arm(stream.get());
    ExpectLine("[BuildArmingPatternData] Using predefined model.", Form::Plain, 4, 0);
    ASSERT_EQ(block.size(), headerSize + fwBlob.size());
    EXPECT_EQ(static_cast<int32_t>(ReadU32(block, 24)), pack.ThresholdOf("preDefinedKpdSensitivity"));
    EXPECT_EQ(ReadU32(block, 40), fwBlob.size());
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + headerSize, block.end()), fwBlob);
}

// A stored model is passed on as it is: "KWOV" followed by garbage is still armed as the user's.
TEST_F(ReferenceEngineTest, ADamagedStoredModelIsArmedUnread) {
    const std::vector<uint8_t> damaged{'K', 'W', 'O', 'V', 0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0xFF, 0x13};
    StreamHolder stream(CreateMemoryStream(damaged));

    const std::vector<uint8_t> block = Arm(stream.get());
    ExpectLine("[BuildArmingPatternData] Using user model.", Form::Plain, 4, 0);
    ASSERT_EQ(block.size(), headerSize + damaged.size());
    EXPECT_EQ(static_cast<int32_t>(ReadU32(block, 24)), pack.ThresholdOf("userDefinedKpdSensitivity"));
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + headerSize, block.end()), damaged);
}

}  // namespace
