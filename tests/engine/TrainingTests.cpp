// Enrolment training: one session for all recordings, the utterance status rules, packaging.

#include "WrapperFixture.h"

namespace {

// Runs enrolment training through a newly made wrapper over the scripted engine and checks what
// the caller receives, which lines are logged and which engine calls are made. This fixture holds
// three equal recordings for the cases to train on. A case has to script its answers or faults
// before training, because the wrapper is created inside that call and its frame size query
// already reaches the engine. The creation's calls stay in the engine's log, so a full call
// sequence has to include them.
class TrainingWithThree : public WrapperFixture {
protected:
    // 400 samples are two and a half of the engine's default frames of 160, so a recording does
    // not end on a frame boundary, yet the log has to report 400.
    MediaBufferPtr first = FloatRecording(Ramp(400));
    MediaBufferPtr second = FloatRecording(Ramp(400));
    MediaBufferPtr third = FloatRecording(Ramp(400));

    // Lends the buffers as raw pointers; the members keep owning them for the whole case.
    Training TrainAll() { return Train({first.get(), second.get(), third.get()}, {0, 0, 0}); }
};

TEST_F(TrainingWithThree, GoodRecordingsGiveTheEnginesPackageInOneSession) {
    // This size of 48 and the package's 14 bytes differ from the engine's defaults of 32 and 16,
    // so the sizes found in the log can only come from these answers.
    const std::vector<uint8_t> phraseModel = ScriptedEngine::PhraseModelOfSize(48);
    ScriptedEngine::SetPhraseModel(phraseModel);
    const std::vector<uint8_t> package{'K', 'W', 'O', 'V', 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    ScriptedEngine::SetLpeData(package);

    const auto training = TrainAll();
    EXPECT_EQ(training.result, S_OK);
    EXPECT_EQ(training.size, package.size());
    EXPECT_EQ(training.Bytes(), package);

    // Four opening lines, six for each of the three recordings and six closing ones make 28 in
    // all. A creation that succeeds adds none.
    std::vector<std::string> expected{"[InitializeSession] Entry.", "[InitializeSession] Exit. Status: 0",
                                      "[TrainModel] Starting feeding data to WovSDK",
                                      "[FeedRecordingsForEnrollment] Entry."};
    for (int i = 1; i <= 3; ++i) {
        const std::string recording = "[FeedRecordingsForEnrollment] Recording " + std::to_string(i);
        for (const std::string& line : {recording, std::string("[FeedRecording] Entry."),
                                        std::string("[FeedRecording] Starting feeding frames. Samples to feed: 400"),
                                        std::string("[FeedRecording] Ended feeding frames"),
                                        std::string("[FeedRecording] Exit."), recording + " was sent"}) {
            expected.push_back(line);
        }
    }
    // The close line follows the packaging lines because SetModel and both PrepareLpeData calls
    // still need the open session.
    for (const char* line : {"[FeedRecordingsForEnrollment] Exit.", "[TrainModel] Enrollment finalized.",
                             "[TrainModel] Phrase model size: 48.", "[TrainModel] Created LPE data size: 14.",
                             "[CloseSession] Entry.", "[TrainModel] Exit."}) {
        expected.push_back(line);
    }
    // Exactly these lines after creation, in this order.
    EXPECT_EQ(logger.Texts(), expected);
    // The comparison above sees texts alone, so form, level, flag and status are checked here for
    // a selection of lines.
    ExpectLine("[TrainModel] Enrollment finalized.", Form::SdkStatus, 5, 1, 0);
    ExpectLine("[TrainModel] Phrase model size: 48.", Form::Formatted, 5, 1);
    ExpectLine("[TrainModel] Created LPE data size: 14.", Form::Formatted, 5, 1);
    ExpectLine("[TrainModel] Exit.", Form::SdkStatus, 4, 1, 0);
    ExpectLine("[FeedRecordingsForEnrollment] Recording 2", Form::Plain, 5, 1);
    ExpectLine("[FeedRecordingsForEnrollment] Recording 2 was sent", Form::Plain, 5, 1);

    std::vector<Function> sequence;
    for (const auto& call : ScriptedEngine::Calls()) {
        // Leaving out frame and configuration calls keeps the comparison independent of frame size
        // and settings. Functions not named here stay in, so a stray GetScores would still fail
        // the case.
        if (call.function != Function::FeedAudioFrame && call.function != Function::SetAttribute &&
            call.function != Function::SetBinAttribute && call.function != Function::Init) {
            sequence.push_back(call.function);
        }
    }
    const std::vector<Function> utterance{Function::StartEnrollmentUtterance, Function::Flush,
                                          Function::FinalizeEnrollmentUtterance};
    // The first four calls are the creation's frame size query, in a session of its own. The
    // second InitSession opens the session that all recordings share, so StartEnrollment comes
    // once, ahead of the utterances.
    std::vector<Function> expectedSequence{Function::InitSession,    Function::GetIntOutput, Function::GetIntOutput,
                                           Function::DestroySession, Function::InitSession,  Function::StartEnrollment};
    for (int i = 0; i < 3; ++i) {
        expectedSequence.insert(expectedSequence.end(), utterance.begin(), utterance.end());
    }
    // PrepareLpeData appears twice because the first call asks for the size with a null buffer and
    // the second fills the buffer.
    for (Function function : {Function::FinalizeEnrollment, Function::SetModel, Function::PrepareLpeData,
                              Function::PrepareLpeData, Function::DestroySession}) {
        expectedSequence.push_back(function);
    }
    EXPECT_EQ(sequence, expectedSequence);

    EXPECT_EQ(ScriptedEngine::CallsOf(Function::StartEnrollmentUtterance)[1].id, 0);
    // The engine logs 16 bytes behind a model pointer by default, so the 48-byte model is cut to
    // match. The size stored at offset 8 lies within that part.
    EXPECT_EQ(ScriptedEngine::CallsOf(Function::SetModel)[0].image,
              std::vector<uint8_t>(phraseModel.begin(), phraseModel.begin() + 16));
    const auto packaging = ScriptedEngine::CallsOf(Function::PrepareLpeData);
    EXPECT_TRUE(packaging[0].nullPointer);
    EXPECT_FALSE(packaging[1].nullPointer);
    // For the filling call, count is the capacity offered, which has to equal the 14 bytes
    // reported by the size query.
    EXPECT_EQ(packaging[1].count, package.size());
}

TEST_F(TrainingWithThree, RecordingThatCannotBeLockedStopsTheFeedingWithStatus11) {
    // Wraps a good recording so that only locking it fails. It sits second, between two usable
    // recordings, to show both what was done before the fault and what is left undone after it.
    ScriptedMediaBuffer unlockable(FloatRecording(Ramp(400)));
    unlockable.lockResult = E_FAIL;
    const auto training = Train({first.get(), &unlockable, third.get()}, {0, 0, 0});

    // No engine call is scripted to fail here, so the 11 in the log is the adapter's own status,
    // while the caller sees only E_FAIL.
    EXPECT_EQ(training.result, E_FAIL);
    EXPECT_EQ(training.model, nullptr);
    EXPECT_EQ(training.size, 0u);
    ExpectLine("[FeedRecordingsForEnrollment] Failed to feed recording.", Form::SdkStatus, 2, 1, 11);
    ExpectLine("[TrainModel] Failed to feed recordings.", Form::SdkStatus, 1, 1, 11);
    ExpectLine("[TrainModel] Exit.", Form::SdkStatus, 4, 1, 11);
    EXPECT_TRUE(logger.InOrder({"[FeedRecordingsForEnrollment] Failed to feed recording.",
                                "[FeedRecordingsForEnrollment] Exit.", "[TrainModel] Failed to feed recordings.",
                                "[CloseSession] Entry.", "[TrainModel] Exit."}));
    EXPECT_FALSE(logger.Contains("[FeedRecordingsForEnrollment] Recording 3"));
    EXPECT_FALSE(logger.Contains("[FeedRecordingsForEnrollment] Recording 2 was sent"));
    // The second utterance was already started when the lock failed and is never finalised, hence
    // two starts against one finalisation. The session is still closed.
    EXPECT_EQ(ScriptedEngine::CountOf(Function::StartEnrollmentUtterance), 2u);
    EXPECT_EQ(ScriptedEngine::CountOf(Function::FinalizeEnrollmentUtterance), 1u);
    EXPECT_EQ(ScriptedEngine::CountOf(Function::FinalizeEnrollment), 0u);
}

// The parameter pairs the finalisation call that fails, counted from 0, with the result training
// should return.
class UtteranceFinalisation : public TrainingWithThree,
                              public ::testing::WithParamInterface<std::pair<size_t, HRESULT>> {};

// Only the last utterance's status survives: an earlier failure is overwritten by the next recording.
TEST_P(UtteranceFinalisation, FailureMattersOnlyForTheLastRecording) {
    const auto [failing, expected] = GetParam();
    ScriptedEngine::FailCall(Function::FinalizeEnrollmentUtterance, failing, 13);
    const auto training = TrainAll();

    EXPECT_EQ(training.result, expected);
    // The failure is logged in every case, even where training goes on to succeed.
    ExpectLine("KWoVFinalizeEnrollmentUtterance failed!", Form::SdkStatus, 2, 1, 13);
    EXPECT_EQ(ScriptedEngine::CountOf(Function::StartEnrollmentUtterance), 3u);
    EXPECT_TRUE(logger.Contains("[FeedRecordingsForEnrollment] Recording 3 was sent"));
    // With index 1 failing, the statuses are 0, 13, 0 and the last one gives S_OK. With index 2
    // they are 0, 0, 13, so the 13 reaches TrainModel.
    if (expected == S_OK) {
        EXPECT_FALSE(logger.Contains("[TrainModel] Failed to feed recordings."));
    } else {
        ExpectLine("[TrainModel] Failed to feed recordings.", Form::SdkStatus, 1, 1, 13);
        ExpectLine("[TrainModel] Exit.", Form::SdkStatus, 4, 1, 13);
        EXPECT_EQ(training.model, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Wrapper, UtteranceFinalisation,
                         ::testing::Values(std::pair<size_t, HRESULT>{0, S_OK}, std::pair<size_t, HRESULT>{1, S_OK},
                                           std::pair<size_t, HRESULT>{2, E_FAIL}),
                         [](const auto& info) { return "Utterance" + std::to_string(info.param.first + 1); });

// One engine call to fail and the traces it should leave. The two line flags differ between steps
// because not every failure path logs the closing of the session or the end of TrainModel.
struct TrainingFault {
    const char* name;
    Function function;
    size_t callIndex;  // counted from the creation's frame size query on
    std::string line;
    int32_t status;  // in the failure line
    bool closeLine;  // "[CloseSession] Entry." follows
    bool exitLine;   // "[TrainModel] Exit." follows
    // True only when the filling call fails: the buffer exists by then and reaches the caller
    // although the result is E_FAIL, so it still has to be released.
    bool bufferHandedOut;
};

// Cases print as their names, so that test names stay the same from build to build.
void PrintTo(const TrainingFault& value, std::ostream* out) { *out << value.name; }

class TrainingFaults : public TrainingWithThree, public ::testing::WithParamInterface<TrainingFault> {};

// The single destruction promised by the name is checked in the fixture's TearDown, not in this
// body, and it applies even to rows without a close line.
TEST_P(TrainingFaults, LogTheStepDestroyTheSessionOnceAndFail) {
    const TrainingFault& fault = GetParam();
    ScriptedEngine::FailCall(fault.function, fault.callIndex, 17);
    const auto training = TrainAll();

    EXPECT_EQ(training.result, E_FAIL);
    ExpectLine(fault.line, Form::SdkStatus, 1, 1, fault.status);
    // Comparing with the flag also requires the line to be absent where the flag is false.
    EXPECT_EQ(logger.Contains("[CloseSession] Entry."), fault.closeLine);
    EXPECT_EQ(logger.Contains("[TrainModel] Exit."), fault.exitLine);
    if (fault.exitLine) {
        ExpectLine("[TrainModel] Exit.", Form::SdkStatus, 4, 1, fault.status);
    }
    if (fault.bufferHandedOut) {
        EXPECT_NE(training.model, nullptr);
        // 16 is the size of the engine's default package, as learned from the size query before
        // the filling call failed.
        EXPECT_EQ(training.size, 16u);
    } else {
        EXPECT_EQ(training.model, nullptr);
        EXPECT_EQ(training.size, 0u);
    }
}

// The creation calls only InitSession, GetIntOutput and DestroySession, so index 0 of any function
// listed here already belongs to training. Init with index 1 is therefore the second Init of the
// training session.
INSTANTIATE_TEST_SUITE_P(
    Wrapper, TrainingFaults,
    ::testing::Values(
        TrainingFault{"Attributes", Function::SetAttribute, 0, "[TrainModel] Failed to initialize session.", 17, false,
                      false, false},
        TrainingFault{"Kpd", Function::Init, 1, "[TrainModel] Failed to initialize session.", 17, true, false, false},
        TrainingFault{"StartEnrollment", Function::StartEnrollment, 0, "[TrainModel] Failed to start enrollment.", 17,
                      true, true, false},
        TrainingFault{"StartUtterance", Function::StartEnrollmentUtterance, 1,
                      "[FeedRecordingsForEnrollment] Failed to start utterance enrollment.", 17, true, true, false},
        TrainingFault{"FinalizeEnrollment", Function::FinalizeEnrollment, 0,
                      "[TrainModel] Failed to finalize enrollment.", 17, true, true, false},
        TrainingFault{"SetModel", Function::SetModel, 0, "[TrainModel] Failed to set keyphrase model.", 17, false,
                      false, false},
        TrainingFault{"SizeQuery", Function::PrepareLpeData, 0, "[TrainModel] Failed to prepare LPE data.", 17, false,
                      false, false},
        TrainingFault{"Packaging", Function::PrepareLpeData, 1, "KWoVPrepareLpeData failed!", 17, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike a recording that cannot be locked, this fault leaves the feeding step without its exit
// line, though TrainModel still closes the session and logs its own exit.
TEST_F(TrainingWithThree, UtteranceStartFailureSkipsTheFeedingExitLine) {
    ScriptedEngine::FailCall(Function::StartEnrollmentUtterance, 1, 17);
    TrainAll();

    EXPECT_FALSE(logger.Contains("[FeedRecordingsForEnrollment] Exit."));
    EXPECT_TRUE(
        logger.InOrder({"[FeedRecordingsForEnrollment] Failed to start utterance enrollment.",
                        "[TrainModel] Failed to feed recordings.", "[CloseSession] Entry.", "[TrainModel] Exit."}));
}

// Succeeding without a phrase model would have the size read through a null pointer.
TEST_F(TrainingWithThree, FinalisationWithoutAPhraseModelIsAnUnusableAnswer) {
    ScriptedEngine::SetPhraseModel({});
    const auto training = TrainAll();

    EXPECT_EQ(training.result, E_FAIL);
    // The engine reported success, so there is no engine status to pass on and the adapter's 11 is
    // logged instead.
    ExpectLine("[TrainModel] Failed to finalize enrollment.", Form::SdkStatus, 1, 1, 11);
    ExpectLine("[TrainModel] Exit.", Form::SdkStatus, 4, 1, 11);
    EXPECT_EQ(ScriptedEngine::CountOf(Function::SetModel), 0u);
}

TEST_F(TrainingWithThree, EmptyPackageGivesAnEmptyBuffer) {
    ScriptedEngine::SetLpeData({});
    const auto training = TrainAll();

    EXPECT_EQ(training.result, S_OK);
    // An empty package is told by its size of 0, not by a null model.
    EXPECT_NE(training.model, nullptr);
    EXPECT_EQ(training.size, 0u);
    ExpectLine("[TrainModel] Created LPE data size: 0.", Form::Formatted, 5, 1);
}

TEST_F(TrainingWithThree, SizeHandedOutIsTheQueriedOne) {
    // The filling call claims 3 bytes while the size query answered 16; the caller has to receive
    // 16.
    ScriptedEngine::SetLpeSizeWrittenBack(3);
    const auto training = TrainAll();

    EXPECT_EQ(training.result, S_OK);
    EXPECT_EQ(training.size, 16u);
    EXPECT_EQ(std::string(training.model, training.model + 4), "KWOV");
}

}  // namespace
