// User enrolment through the adapter with the reference engine, up to the arming block.

#include "reference_engine/EngineImage.h"
#include "reference_engine/ReferenceEngineFixture.h"

namespace {

constexpr size_t headerSize = 44;

// Three takes by one voice leave the engine's own user package in the stream (which also
// shows that the reference engine, not the scripted one, was loaded); arming carries it
// behind the header with the user-defined threshold.
TEST_F(ReferenceEngineTest, ThreeTakesEnrollAUserModelThatIsArmedWithTheUserThreshold) {
    StreamHolder stream(NewHGlobalStream());

    ASSERT_EQ(Enroll(stream.get(), {Sample("enrol-1.wav"), Sample("enrol-2.wav"), Sample("enrol-3.wav")}), S_OK);
    ExpectLine("[ComputeAndAddUserModelData] Exit.", Form::Plain, 4, 0);

    const std::vector<uint8_t> model = ReadWholeStream(stream.get());
    const std::optional<EngineImage> image = ParseEngineImage(model);
    ASSERT_TRUE(image.has_value()) << "the stream holds no reference engine package (" << model.size() << " bytes)";
    EXPECT_EQ(image->magic, "KWOV");
    EXPECT_EQ(image->Kind(), 2u);
    ASSERT_EQ(image->chunks.count("UTMP"), 1u);
    // Every take holds the phrase: at most one is dropped as inconsistent with the others.
    EXPECT_GE(ReadU32(image->chunks.at("UTMP"), 0), 2u);

    const std::vector<uint8_t> block = Arm(stream.get());
    ExpectLine("[BuildArmingPatternData] Using user model.", Form::Plain, 4, 0);
    ASSERT_EQ(block.size(), headerSize + model.size());
    EXPECT_EQ(ReadU32(block, 0), block.size());
    EXPECT_EQ(static_cast<int32_t>(ReadU32(block, 24)), pack.ThresholdOf("userDefinedKpdSensitivity"));
    EXPECT_EQ(ReadU32(block, 40), model.size());
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + headerSize, block.end()), model);
}

// The pack's population names the keyphrase model's second stage; verifying the takes first, as
// hosts do, gives the engine that stage, and the user package carries it (and so runs alone on
// the hardware with the phrase gate).
TEST_F(ReferenceEngineTest, TakesVerifiedFirstGiveAUserModelThatCarriesThePacksSecondStage) {
    const std::vector<Samples> takes = {Sample("enrol-1.wav"), Sample("enrol-2.wav"), Sample("enrol-3.wav")};
    for (const Samples& take : takes) ASSERT_EQ(Verify(take), S_OK);
    StreamHolder stream(NewHGlobalStream());
    ASSERT_EQ(Enroll(stream.get(), takes), S_OK);
    const std::optional<EngineImage> image = ParseEngineImage(ReadWholeStream(stream.get()));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->chunks.count("SEMB"), 1u);
    EXPECT_EQ(image->chunks.count("SSTG"), 1u);
}

// Without speech no take yields a template: training fails, and the stream keeps what it held.
TEST_F(ReferenceEngineTest, TakesOfSilenceFailWithoutTouchingTheStream) {
    const std::vector<uint8_t> previous{'K', 'W', 'O', 'V', 'o', 'l', 'd'};
    StreamHolder stream(CreateMemoryStream(previous));
    const Samples silence(24000, 0.0f);

    EXPECT_EQ(Enroll(stream.get(), {silence, silence, silence}), E_FAIL);
    ExpectLine("KWoVFinalizeEnrollmentUtterance failed!", Form::SdkStatus, 2, 1, 9);
    ExpectLine("[TrainModel] Failed to feed recordings.", Form::SdkStatus, 1, 1, 9);
    ExpectLine("[ComputeAndAddUserModelData] Failed to train model.", Form::Status, 1, 0, E_FAIL);
    EXPECT_FALSE(logger.Contains("[WriteModelToIStream] Entry."));
    EXPECT_EQ(ReadWholeStream(stream.get()), previous);
}

}  // namespace
