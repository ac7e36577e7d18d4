// User keyword verification through the shipped library and the scripted engine.

#include <string>

#include "OperationsFixture.h"

namespace {

using Verification = OperationsFixture;

// Takes exactly 16 bytes, which matches the default of imageBytesLogged in the engine's state, so
// a logged image can be compared with the start of a file. The text must hold at least 16
// characters, since the end iterator is computed without a length check.
std::vector<uint8_t> FirstBytes(const std::string& text) { return {text.begin(), text.begin() + 16}; }

// The queued score of 3.0 lies above the language's threshold of 2.0, so the call is expected to
// detect the phrase. The stream is null and the byte position negative, and neither stops the
// verification.
TEST_F(Verification, ReachesTheEngineWithTheLanguagesModelsAndConstraints) {
    ScriptedEngine::QueueScores({ScoreAnswer{0, {3.0f}}});
    MediaBufferPtr recording = FloatRecording(std::vector<float>(800, 0.25f));

    EXPECT_EQ(Adapter().VerifyUserKeyword(nullptr, 1, 1033, -8, recording.get()), S_OK);

    // Two attributes are set, but just the first is compared, so the constraints line has to be
    // the first attribute the engine receives.
    const auto attributes = ScriptedEngine::CallsOf(Function::SetAttribute);
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(attributes[0].text, folder.constraintsLine);
    // The order is part of the check: the acoustic image must arrive before the znorm image.
    const auto images = ScriptedEngine::CallsOf(Function::SetBinAttribute);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].image, FirstBytes(ConfigurationFolder::ContentOf(ConfigurationFolder::AcousticFile(1033))));
    EXPECT_EQ(images[1].image, FirstBytes(ConfigurationFolder::ContentOf(ConfigurationFolder::ZnormFile(1033))));
    const auto models = ScriptedEngine::CallsOf(Function::SetModel);
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(models[0].image, FirstBytes(ConfigurationFolder::ContentOf(ConfigurationFolder::KeyphraseFile(1033))));
    // DestroyCount gives 0 for a session that was never destroyed, so comparing with 1 catches a
    // leaked session as well as one destroyed twice.
    for (uint32_t session : ScriptedEngine::CreatedSessions()) {
        EXPECT_EQ(ScriptedEngine::DestroyCount(session), 1);
    }

    ExpectLine("[VerifyUserKeyword] Entry.", Form::Plain, 4, 0);
    ExpectLine("[VerifyUserKeyword] KeywordId: 1, LangId: 1033, KeywordBytePos: -8.", Form::Formatted, 5, 0);
    ExpectLine("[VerifyUserKeyword] Exit. Key-phrase detected: TRUE.", Form::Formatted, 4, 0);
    // The VerifyKeyword lines must fall between the adapter's own entry and exit lines, which
    // shows that the exit line is written after the wrapper has finished.
    EXPECT_TRUE(logger.InOrder({"[VerifyUserKeyword] Entry.", "[VerifyKeyword] Entry.", "[VerifyKeyword] Exit.",
                                "[VerifyUserKeyword] Exit. Key-phrase detected: TRUE."}));
}

// One engine answer, made of a score and a speech quality, with the HRESULT that the adapter must
// turn it into.
struct Judgement {
    const char* name;
    float score;
    int32_t quality;
    HRESULT result;
};

// Cases print as their names, so that test names stay the same from build to build.
void PrintTo(const Judgement& value, std::ostream* out) { *out << value.name; }

// OperationsFixture is already a test class, so the parameter support comes from
// WithParamInterface. TestWithParam would bring in a second ::testing::Test base.
class Judgements : public OperationsFixture, public ::testing::WithParamInterface<Judgement> {};

// The language's thresholds: score 2.0 (512 / 256) and quality 30.
TEST_P(Judgements, UseTheLanguagesThresholds) {
    const Judgement& judgement = GetParam();
    ScriptedEngine::QueueScores({ScoreAnswer{0, {judgement.score}}});
    // With an empty sequence the scripted engine goes straight to the fallback value, so every
    // quality read in the case gives judgement.quality.
    ScriptedEngine::SetVadQualities({}, judgement.quality);
    MediaBufferPtr recording = FloatRecording(std::vector<float>(800, 0.25f));

    EXPECT_EQ(Adapter().VerifyUserKeyword(nullptr, 1, 1033, 0, recording.get()), judgement.result);
    // A phrase that is not detected also comes back as E_FAIL, so the expected verdict text can be
    // derived from the result alone.
    const std::string verdict = judgement.result == S_OK ? "TRUE" : "FALSE";
    ExpectLine("[VerifyUserKeyword] Exit. Key-phrase detected: " + verdict + ".", Form::Formatted, 4, 0);
}

// The two limits differ at the boundary. A score must be greater than its threshold: 2.0 fails and
// 2.01 passes. A quality must only reach its threshold: 29 fails and 30 passes.
INSTANTIATE_TEST_SUITE_P(Adapter, Judgements,
                         ::testing::Values(Judgement{"ScoreAtThreshold", 2.0f, 100, E_FAIL},
                                           Judgement{"ScoreAbove", 2.01f, 100, S_OK},
                                           Judgement{"QualityBelow", 2.01f, 29, E_FAIL},
                                           Judgement{"QualityAtThreshold", 2.01f, 30, S_OK}),
                         [](const auto& info) { return std::string(info.param.name); });

// The two flags choose between a real object and a null pointer for the recording and the stream.
struct Inputs {
    const char* name;
    int32_t keywordId;
    uint16_t langId;
    bool recording;
    bool stream;
    HRESULT result;
};

// Cases print as their names, so that test names stay the same from build to build.
void PrintTo(const Inputs& value, std::ostream* out) { *out << value.name; }

class InputChecks : public OperationsFixture, public ::testing::WithParamInterface<Inputs> {};

// The queued score would lead to a detection, so an accepted case ends in S_OK and a rejection can
// be blamed on the inputs, not on the engine's answer.
TEST_P(InputChecks, RejectedInputsNeverReachTheEngine) {
    const Inputs& inputs = GetParam();
    ScriptedEngine::QueueScores({ScoreAnswer{0, {3.0f}}});
    MediaBufferPtr recording = FloatRecording(std::vector<float>(800, 0.25f));
    StreamHolder stream(CreateMemoryStream());

    const HRESULT result = Adapter().VerifyUserKeyword(inputs.stream ? stream.get() : nullptr, inputs.keywordId,
                                                       inputs.langId, 0, inputs.recording ? recording.get() : nullptr);
    EXPECT_EQ(result, inputs.result);
    const std::string validation =
        "[VerifyUserKeyword] Validation error, one or more of the input parameters is invalid.";
    // A rejected call must leave the engine's call list empty, so validation has to come before
    // the wrapper is created, because creation already opens a session.
    if (inputs.result == E_INVALIDARG) {
        ExpectLine(validation, Form::Plain, 1, 0);
        EXPECT_TRUE(ScriptedEngine::Calls().empty());
        // The validation line must be the last one, so no exit line with a verdict may follow it.
        EXPECT_EQ(logger.Texts().back(), validation);
    } else {
        EXPECT_FALSE(logger.Contains(validation));
    }
}

// Each rejected case has a single bad input and valid values elsewhere, so the checks are tested
// one at a time. Language 1033 is accepted, while 1031 is refused with the same keyword, recording
// and stream.
INSTANTIATE_TEST_SUITE_P(Adapter, InputChecks,
                         ::testing::Values(Inputs{"KeywordZero", 0, 1033, true, true, E_INVALIDARG},
                                           Inputs{"LanguageNotConfigured", 1, 1031, true, true, E_INVALIDARG},
                                           Inputs{"NoRecording", 1, 1033, false, true, E_INVALIDARG},
                                           // Any keyword but 0 passes; the stream is not looked at.
                                           Inputs{"KeywordTwo", 2, 1033, true, true, S_OK},
                                           Inputs{"NoStream", 1, 1033, true, false, S_OK}),
                         [](const auto& info) { return std::string(info.param.name); });

// The pair holds the registry value, where nullopt stands for a value that is not written, and the
// level expected at the engine, as text.
class EngineLogLevels : public OperationsFixture,
                        public ::testing::WithParamInterface<std::pair<std::optional<uint32_t>, std::string>> {};

TEST_P(EngineLogLevels, ComeFromTheRegistryOrFallBackToThree) {
    const auto& [registryValue, engineLevel] = GetParam();
    if (registryValue) {
        registry.SetDword(L"SDKLoggerLevel", *registryValue);
    }
    MediaBufferPtr recording = FloatRecording(std::vector<float>(800, 0.25f));

    // The result is ignored on purpose: no score is queued, and the case is about the log level,
    // not the verdict.
    Adapter().VerifyUserKeyword(nullptr, 1, 1033, 0, recording.get());
    EXPECT_EQ(EngineLogLevel(), engineLevel);
    const std::string fallback =
        "[VerifyUserKeyword] Failed to get SDK logger severity level. Continuing with log level: 3";
    // Values 0 to 6 are passed on as they are. For example, 6 reaches the engine as "6", while 7
    // is out of range and gives "3" plus the fallback line, just like a missing value.
    const bool fallsBack = !registryValue || *registryValue > 6;
    EXPECT_EQ(logger.Contains(fallback), fallsBack);
    if (fallsBack) {
        ExpectLine(fallback, Form::Formatted, 3, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Adapter, EngineLogLevels,
                         ::testing::Values(std::pair<std::optional<uint32_t>, std::string>{std::nullopt, "3"},
                                           std::pair<std::optional<uint32_t>, std::string>{5, "5"},
                                           std::pair<std::optional<uint32_t>, std::string>{0, "0"},
                                           std::pair<std::optional<uint32_t>, std::string>{6, "6"},
                                           std::pair<std::optional<uint32_t>, std::string>{7, "3"}),
                         [](const auto& info) {
                             // GoogleTest needs unique names made of letters, digits and
                             // underscores, so 5 becomes "Registry5" and the empty optional
                             // becomes "Missing".
                             return info.param.first ? "Registry" + std::to_string(*info.param.first)
                                                     : std::string("Missing");
                         });

TEST_F(Verification, MissingModelFileFailsBeforeTheEngine) {
    folder.RemoveFile(ConfigurationFolder::AcousticFile(1033));
    MediaBufferPtr recording = FloatRecording(std::vector<float>(800, 0.25f));

    EXPECT_EQ(Adapter().VerifyUserKeyword(nullptr, 1, 1033, 0, recording.get()), E_FAIL);
    ExpectLine("[VerifyUserKeyword] Failed to get enrollment parameters.", Form::Status, 1, 0, E_FAIL);
    EXPECT_TRUE(ScriptedEngine::Calls().empty());
    // E_FAIL alone cannot tell a failure from a phrase that was not detected. The missing exit
    // line makes the difference.
    EXPECT_FALSE(logger.Contains("[VerifyUserKeyword] Exit. Key-phrase detected: FALSE."));
}

TEST_F(Verification, WrapperFailureIsLoggedWithItsResult) {
    // Call indexes start at 0, so the first SetModel call fails with engine status 4. The log line
    // below is expected to carry E_FAIL, not that 4.
    ScriptedEngine::FailCall(Function::SetModel, 0, 4);
    MediaBufferPtr recording = FloatRecording(std::vector<float>(800, 0.25f));

    EXPECT_EQ(Adapter().VerifyUserKeyword(nullptr, 1, 1033, 0, recording.get()), E_FAIL);
    ExpectLine("[VerifyUserKeyword] Failed to verify keyword.", Form::Status, 1, 0, E_FAIL);
    EXPECT_EQ(logger.Texts().back(), "[VerifyUserKeyword] Failed to verify keyword.");
}

TEST_F(Verification, SessionThatCannotBePreparedAnswersNotDetected) {
    // Index 1 is the second InitSession. The first belongs to the frame size query made when a
    // wrapper is created, and its failure would just lead to the fallback frame size, so the
    // second must fail to reach the verification itself.
    ScriptedEngine::FailCall(Function::InitSession, 1, 9);
    MediaBufferPtr recording = FloatRecording(std::vector<float>(800, 0.25f));

    EXPECT_EQ(Adapter().VerifyUserKeyword(nullptr, 1, 1033, 0, recording.get()), E_FAIL);
    ExpectLine("[VerifyUserKeyword] Exit. Key-phrase detected: FALSE.", Form::Formatted, 4, 0);
    EXPECT_FALSE(logger.Contains("[VerifyUserKeyword] Failed to verify keyword."));
}

// Keyword 0, language 0 and a null recording would give E_INVALIDARG with a valid configuration.
// E_FAIL here shows that the configuration is checked before the inputs.
TEST_F(Verification, InvalidConfigurationIsReportedAfterTheParametersLine) {
    folder.WriteConfigurationXml("<configuration");
    Adapter();

    EXPECT_EQ(Adapter().VerifyUserKeyword(nullptr, 0, 0, 5, nullptr), E_FAIL);
    // Comparing the complete list also proves that neither a validation line nor an exit line was
    // written.
    EXPECT_EQ(logger.Texts(),
              (std::vector<std::string>{"[VerifyUserKeyword] Entry.",
                                        "[VerifyUserKeyword] KeywordId: 0, LangId: 0, KeywordBytePos: 5.",
                                        "[VerifyUserKeyword] Invalid configuration!"}));
    EXPECT_TRUE(ScriptedEngine::Calls().empty());
}

}  // namespace
