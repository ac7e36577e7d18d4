// Creation through the exported factory: the frame size query and what the wrapper keeps of it.

#include "WrapperFixture.h"

namespace {

using Creation = WrapperFixture;

// Frame size of the first frame fed by a verification.
int32_t FedFrameSize(KeywordDetectorAdapterImplementation::IKovraWovWrapper& wrapper) {
    // The engine's log keeps growing through a case, so the frames of this verification start at
    // the old count. A case that calls this twice would otherwise read the first result again.
    const size_t before = ScriptedEngine::CountOf(Function::FeedAudioFrame);
    // The recording is empty, yet the cases count on at least one frame being fed, and its length
    // is the frame size in use.
    MediaBufferPtr recording = FloatRecording({});
    bool detected = false;
    EXPECT_EQ(wrapper.VerifyKeyword(recording.get(), 0, &detected), S_OK);
    const auto frames = ScriptedEngine::CallsOf(Function::FeedAudioFrame);
    // Without a new frame, -1 matches no expected size, so the case fails instead of reading past
    // the end.
    return frames.size() > before ? static_cast<int32_t>(frames[before].count) : -1;
}

TEST_F(Creation, AsksAThrowAwaySessionForTheFrameSizeAndUsesIt) {
    ScriptedEngine::SetFrameSize(200);
    WrapperPtr wrapper = MakeWrapper();

    const auto calls = ScriptedEngine::Calls();
    // Stops the case here if the number differs, since the checks below index all four calls.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].function, Function::InitSession);
    EXPECT_EQ(calls[1].function, Function::GetIntOutput);
    EXPECT_EQ(calls[1].id, 5);
    // The first read passes no array and asks how many values there are; the second offers room
    // for exactly one.
    EXPECT_TRUE(calls[1].nullPointer);
    EXPECT_EQ(calls[1].count, 0u);
    EXPECT_EQ(calls[2].function, Function::GetIntOutput);
    EXPECT_EQ(calls[2].id, 5);
    EXPECT_FALSE(calls[2].nullPointer);
    EXPECT_EQ(calls[2].count, 1u);
    EXPECT_EQ(calls[3].function, Function::DestroySession);
    EXPECT_EQ(calls[3].session, calls[0].session);
    EXPECT_TRUE(logger.entries.empty());

    EXPECT_EQ(FedFrameSize(*wrapper), 200);
}

// One bad answer to the frame size query and the lines it should cause. The fault lies in the
// value, the count, one of the two reads or the session itself; the other fields keep acceptable
// values.
struct FrameSizeFault {
    const char* name;
    int32_t value;
    uint32_t count;
    // Index 0 is the read that asks for the count and index 1 the one that fetches the value.
    std::optional<std::pair<size_t, int32_t>> failedRead;  // read index of output 5, status
    int32_t initSessionStatus;
    std::string line;
    Form form;
    int level;
    int32_t status;  // of the "[Initialization]" line
};

// Cases print as their names, so that test names stay the same from build to build.
void PrintTo(const FrameSizeFault& value, std::ostream* out) { *out << value.name; }

class FrameSizeFaults : public WrapperFixture, public ::testing::WithParamInterface<FrameSizeFault> {};

TEST_P(FrameSizeFaults, KeepFrameSize150AndLogTheInitializationLine) {
    const FrameSizeFault& fault = GetParam();
    ScriptedEngine::SetFrameSize(fault.value, fault.count);
    if (fault.failedRead) {
        ScriptedEngine::FailIntOutput(5, fault.failedRead->first, fault.failedRead->second);
    }
    if (fault.initSessionStatus != 0) {
        // Only the first session fails, so the verification at the end of the case can still open
        // its own.
        ScriptedEngine::FailCall(Function::InitSession, 0, fault.initSessionStatus);
    }
    WrapperPtr wrapper = MakeWrapper();

    // A failed query does not prevent creation: the factory still hands out a usable wrapper.
    ASSERT_NE(wrapper, nullptr);
    // Plain lines are expected to carry status 0, so for them the row's status shows up only in
    // the "[Initialization]" line.
    ExpectLine(fault.line, fault.form, fault.level, 1,
               fault.form == Form::Plain ? 0 : std::optional<int64_t>(fault.status));
    ExpectLine("[Initialization] Getting frame audio size failed", Form::SdkStatus, 1, 0, fault.status);
    EXPECT_TRUE(logger.InOrder({fault.line, "[Initialization] Getting frame audio size failed"}));
    // 150 differs from the engine's default of 160, so it can only be the wrapper's own fallback.
    EXPECT_EQ(FedFrameSize(*wrapper), 150);
}

// Where the engine itself fails, its 7, 8 or 9 is passed on; where it answers with something
// unusable, the status is 11.
INSTANTIATE_TEST_SUITE_P(
    Wrapper, FrameSizeFaults,
    ::testing::Values(
        FrameSizeFault{
            "TwoValues", 160, 2, {}, 0, "[GetAudioFrameSize] Unexpected behavior of SDK API.", Form::Plain, 2, 11},
        FrameSizeFault{
            "NoValue", 160, 0, {}, 0, "[GetAudioFrameSize] Unexpected behavior of SDK API.", Form::Plain, 2, 11},
        FrameSizeFault{
            "Negative", -160, 1, {}, 0, "[GetAudioFrameSize] Audio frame size is negative value.", Form::Plain, 2, 11},
        // Empty frames could never advance through a recording.
        FrameSizeFault{"Zero", 0, 1, {}, 0, "[GetAudioFrameSize] Audio frame size is zero value.", Form::Plain, 2, 11},
        // Beyond one second of audio: the frame array would cost gigabytes per call.
        FrameSizeFault{"AboveOneSecond",
                       16001,
                       1,
                       {},
                       0,
                       "[GetAudioFrameSize] Audio frame size is too large value.",
                       Form::Plain,
                       2,
                       11},
        FrameSizeFault{"Largest",
                       0x7FFFFFFF,
                       1,
                       {},
                       0,
                       "[GetAudioFrameSize] Audio frame size is too large value.",
                       Form::Plain,
                       2,
                       11},
        FrameSizeFault{"CountQueryFails", 160, 1, std::pair<size_t, int32_t>{0, 7}, 0,
                       "[GetAudioFrameSize] Failed to get size of audio frame.", Form::SdkStatus, 2, 7},
        FrameSizeFault{"ValueReadFails", 160, 1, std::pair<size_t, int32_t>{1, 8}, 0,
                       "[GetAudioFrameSize] Failed to get size of audio frame.", Form::SdkStatus, 2, 8},
        FrameSizeFault{
            "NoSession", 160, 1, {}, 9, "[InitializeSession] Failed to initialize session.", Form::SdkStatus, 1, 9}),
    [](const auto& info) { return std::string(info.param.name); });

// The upper limit is inclusive: 16000 is used as it is, while 16001 falls back to 150.
TEST_F(Creation, TakesAFrameOfExactlyOneSecond) {
    ScriptedEngine::SetFrameSize(16000);
    WrapperPtr wrapper = MakeWrapper();
    EXPECT_TRUE(logger.entries.empty());
    EXPECT_EQ(FedFrameSize(*wrapper), 16000);
}

TEST_F(Creation, InitializeAsksAgainAndReportsWhetherTheEngineAnswered) {
    // Two values make the creation's own query fail as well. Its lines are cleared so that the
    // checks below see only what Initialize logs.
    ScriptedEngine::SetFrameSize(160, 2);
    WrapperPtr wrapper = MakeWrapper();
    logger.Clear();

    EXPECT_EQ(wrapper->Initialize(), E_FAIL);
    ExpectLine("[Initialization] Getting frame audio size failed", Form::SdkStatus, 1, 0, 11);
    EXPECT_EQ(FedFrameSize(*wrapper), 150);

    // 240 is neither the fallback nor the engine's default, so finding it in the fed frame proves
    // that the second Initialize replaced the size.
    ScriptedEngine::SetFrameSize(240, 1);
    // Needed because the failure line of the previous attempt would otherwise still be found.
    logger.Clear();
    EXPECT_EQ(wrapper->Initialize(), S_OK);
    EXPECT_FALSE(logger.Contains("[Initialization] Getting frame audio size failed"));
    EXPECT_EQ(FedFrameSize(*wrapper), 240);
}

}  // namespace
