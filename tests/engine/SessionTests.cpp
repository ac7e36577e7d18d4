// Session preparation and closing, seen through verification.

#include <cstdlib>

#include "WrapperFixture.h"

namespace {

using Sessions = WrapperFixture;

// The calls of the working session, after the frame size query of creation.
std::vector<ScriptedEngine::Call> WorkingCalls() {
    auto calls = ScriptedEngine::Calls();
    calls.erase(calls.begin(), calls.begin() + 4);
    return calls;
}

TEST_F(Sessions, PrepareAttributesModelsThenVadAndKpd) {
    MediaBufferPtr recording = FloatRecording(Ramp(10));
    bool detected = false;
    ASSERT_EQ(Verify(recording.get(), 0, &detected), S_OK);

    const auto calls = WorkingCalls();
    ASSERT_GE(calls.size(), 8u);
    EXPECT_EQ(calls[0].function, Function::SetAttribute);
    EXPECT_EQ(calls[0].id, 19);
    EXPECT_EQ(calls[0].text, constraints);
    EXPECT_EQ(calls[1].function, Function::SetAttribute);
    EXPECT_EQ(calls[1].id, 13);
    EXPECT_EQ(calls[1].text, "3");
    EXPECT_EQ(calls[2].function, Function::SetBinAttribute);
    EXPECT_EQ(calls[2].id, 1);
    EXPECT_EQ(calls[2].image, BytesOf(acousticImage.substr(0, 16)));
    EXPECT_EQ(calls[3].function, Function::SetBinAttribute);
    EXPECT_EQ(calls[3].id, 2);
    EXPECT_EQ(calls[3].image, BytesOf(znormImage.substr(0, 16)));
    EXPECT_EQ(calls[4].function, Function::InitSession);
    EXPECT_EQ(calls[5].function, Function::Init);
    EXPECT_EQ(calls[5].id, 2);
    EXPECT_EQ(calls[6].function, Function::Init);
    EXPECT_EQ(calls[6].id, 4);
    EXPECT_EQ(calls[7].function, Function::SetModel);
    EXPECT_EQ(calls[7].image, BytesOf(keyphraseImage.substr(0, 16)));
    EXPECT_EQ(calls[5].session, calls[4].session);
    EXPECT_EQ(calls.back().function, Function::DestroySession);
    EXPECT_EQ(calls.back().session, calls[4].session);

    ExpectLine("[InitializeSession] Entry.", Form::Plain, 4, 1);
    ExpectLine("[InitializeSession] Exit. Status: 0", Form::Plain, 4, 1);
    ExpectLine("[CloseSession] Entry.", Form::Plain, 4, 1);
    EXPECT_TRUE(logger.InOrder({"[VerifyKeyword] Entry.", "[InitializeSession] Entry.",
                                "[InitializeSession] Exit. Status: 0", "[FeedRecording] Entry.",
                                "[FeedRecording] Exit.", "[CloseSession] Entry.", "[VerifyKeyword] Exit."}));
}

class LogLevelText : public WrapperFixture, public ::testing::WithParamInterface<std::pair<int, std::string>> {};

TEST_P(LogLevelText, ReachesTheEngineInDecimal) {
    sdkLoggerLevel = GetParam().first;
    MediaBufferPtr recording = FloatRecording({});
    bool detected = false;
    ASSERT_EQ(Verify(recording.get(), 0, &detected), S_OK);

    const auto attributes = ScriptedEngine::CallsOf(Function::SetAttribute);
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(attributes[1].id, 13);
    EXPECT_EQ(attributes[1].text, GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Wrapper, LogLevelText,
                         ::testing::Values(std::pair<int, std::string>{-2, "-2"}, std::pair<int, std::string>{3, "3"},
                                           std::pair<int, std::string>{0, "0"}, std::pair<int, std::string>{6, "6"}),
                         [](const auto& info) {
                             return (info.param.first < 0 ? "Minus" : "") + std::to_string(std::abs(info.param.first));
                         });

struct SessionFault {
    const char* name;
    Function function;
    size_t callIndex;  // counted from the creation's frame size query on
    std::string line;
    bool sessionMade;
};

// Cases print as their names, so that test names stay the same from build to build.
void PrintTo(const SessionFault& value, std::ostream* out) { *out << value.name; }

class SessionFaults : public WrapperFixture, public ::testing::WithParamInterface<std::tuple<SessionFault, bool>> {};

// A session that cannot be prepared gives "not detected" with S_OK, leaving the verdict as preset.
TEST_P(SessionFaults, LogTheStepCloseWhatWasMadeAndAnswerTheCallersVerdict) {
    const auto& [fault, preset] = GetParam();
    ScriptedEngine::FailCall(fault.function, fault.callIndex, 21);
    MediaBufferPtr recording = FloatRecording(Ramp(10));

    bool detected = preset;
    EXPECT_EQ(Verify(recording.get(), 0, &detected, preset), S_OK);
    EXPECT_EQ(detected, preset);

    ExpectLine(fault.line, Form::SdkStatus, 1, 1, 21);
    EXPECT_FALSE(logger.Contains("[InitializeSession] Exit. Status: 0"));
    EXPECT_EQ(logger.Contains("[CloseSession] Entry."), fault.sessionMade);
    EXPECT_TRUE(logger.InOrder({"[VerifyKeyword] Entry.", fault.line, "[VerifyKeyword] Exit."}));
    EXPECT_EQ(ScriptedEngine::CountOf(Function::FeedAudioFrame), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Wrapper, SessionFaults,
    ::testing::Combine(
        ::testing::Values(SessionFault{"Constraints", Function::SetAttribute, 0,
                                       "[InitializeSession] Failed to set attribute - firmware constraints.", false},
                          SessionFault{"LogLevel", Function::SetAttribute, 1,
                                       "[InitializeSession] Failed to set attribute - log level.", false},
                          SessionFault{"AcousticModel", Function::SetBinAttribute, 0,
                                       "[InitializeSession] Failed to set attribute - acoustic model.", false},
                          SessionFault{"ZnormPopulation", Function::SetBinAttribute, 1,
                                       "[InitializeSession] Failed to set attribute - ZNorm population.", false},
                          SessionFault{"Session", Function::InitSession, 1,
                                       "[InitializeSession] Failed to initialize session.", false},
                          SessionFault{"Vad", Function::Init, 0, "[InitializeSession] Failed to initialize VAD.", true},
                          SessionFault{"Kpd", Function::Init, 1, "[InitializeSession] Failed to initialize KPD.",
                                       true}),
        ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_PresetTrue" : "_PresetFalse");
    });

TEST_F(Sessions, KeyphraseModelRefusedDestroysTheSessionWithoutClosingLine) {
    ScriptedEngine::FailCall(Function::SetModel, 0, 4);
    MediaBufferPtr recording = FloatRecording(Ramp(10));
    bool detected = false;

    EXPECT_EQ(Verify(recording.get(), 0, &detected), E_FAIL);
    ExpectLine("[VerifyKeyword] Failed to set keyphrase model.", Form::SdkStatus, 1, 1, 4);
    EXPECT_FALSE(logger.Contains("[CloseSession] Entry."));
    EXPECT_FALSE(logger.Contains("[VerifyKeyword] Exit."));
    EXPECT_EQ(ScriptedEngine::CountOf(Function::FeedAudioFrame), 0u);
}

TEST_F(Sessions, ScoresSizeQueryFailureFailsVerificationWithoutLockingTheRecording) {
    ScriptedEngine::FailCall(Function::GetScores, 0, 6);
    ScriptedMediaBuffer recording(FloatRecording(Ramp(10)));
    bool detected = false;

    EXPECT_EQ(Verify(&recording, 0, &detected), E_FAIL);
    ExpectLine("[FeedRecording] Failed to get the scores array size.", Form::SdkStatus, 2, 0, 6);
    ExpectLine("[VerifyKeyword] Failed to set feed recording to WoV SDK.", Form::SdkStatus, 1, 1, 6);
    EXPECT_EQ(recording.lockCalls, 0);
    EXPECT_FALSE(logger.Contains("[FeedRecording] Exit."));
    EXPECT_FALSE(logger.Contains("[CloseSession] Entry."));
}

TEST_F(Sessions, RecordingThatCannotBeLockedFailsVerificationWithStatus11) {
    ScriptedMediaBuffer recording(FloatRecording(Ramp(10)));
    recording.lockResult = E_FAIL;
    bool detected = false;

    EXPECT_EQ(Verify(&recording, 0, &detected), E_FAIL);
    ExpectLine("[FeedRecording] Failed to lock recording. Status = -2147467259", Form::Plain, 2, 0);
    ExpectLine("[VerifyKeyword] Failed to set feed recording to WoV SDK.", Form::SdkStatus, 1, 1, 11);
    EXPECT_EQ(recording.unlockCalls, 0);
    EXPECT_EQ(ScriptedEngine::CountOf(Function::FeedAudioFrame), 0u);
}

TEST_F(Sessions, UnlockFailureIsLoggedAndVerificationStillSucceeds) {
    ScriptedMediaBuffer recording(FloatRecording(Ramp(10)));
    recording.unlockResult = E_UNEXPECTED;
    bool detected = false;

    EXPECT_EQ(Verify(&recording, 0, &detected), S_OK);
    ExpectLine("[FeedRecording] Failed to unlock recording.", Form::Status, 2, 1, E_UNEXPECTED);
    EXPECT_TRUE(logger.InOrder({"[FeedRecording] Failed to unlock recording.", "[FeedRecording] Exit."}));
    EXPECT_EQ(recording.LockedNow(), 0);
}

}  // namespace
