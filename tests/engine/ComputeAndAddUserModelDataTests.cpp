// User model computation through the shipped library and the scripted engine, up to arming.

#include <cstring>
#include <string>

#include <objbase.h>

#include "OperationsFixture.h"

namespace {

using KeywordDetectorAdapterImplementation::KeywordSelector;

// Drives ComputeAndAddUserModelData with a scripted engine and checks four things together: the
// result code, the log lines, the engine calls and the bytes left in the stream. The fixture gives
// the engine a known package to hand out and holds three recordings with their keyword positions.
// One test follows the package through the stream into an arming pattern; the others break one
// input, engine call, stream call or setting and check how far the call got. Engine failures and
// settings have to be scripted before the call under test.
const std::vector<uint8_t> package{'K',  'W',  'O',  'V',  0x10, 0x20, 0x30, 0x40,
                                   0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0};
// Put into a stream before a call that should fail, so that a write or a truncation shows up as a
// difference.
const std::vector<uint8_t> oldContent{'O', 'L', 'D', ' ', 'M', 'O', 'D', 'E', 'L'};

uint32_t ReadU32(const uint8_t* bytes) {
    uint32_t value = 0;
    // Copying avoids reading through a cast pointer, which would need suitable alignment and break
    // the aliasing rules. The value is read in the host's byte order.
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

class Enrollment : public OperationsFixture {
protected:
    void SetUp() override {
        OperationsFixture::SetUp();
        ScriptedEngine::SetLpeData(package);
    }

    // The count is fixed at 3, the length of both arrays; a test that needs another count or a
    // null argument calls the adapter directly.
    HRESULT Compute(IStream* stream, KeywordSelector selector = {1, 1033}) {
        return Adapter().ComputeAndAddUserModelData(stream, selector, positions, recordings, 3);
    }

    // 8000 float samples take 32000 bytes, so the first position, 32000, is exactly the end of
    // this recording.
    MediaBufferPtr first = FloatRecording(std::vector<float>(8000, 0.25f));
    MediaBufferPtr second = FloatRecording(std::vector<float>(8000, -0.25f));
    MediaBufferPtr third = FloatRecording(std::vector<float>(8000, 0.5f));
    // Plain pointers borrowed from the three holders above. Members are initialised in the order
    // of declaration, so the array must stay below them.
    IMFMediaBuffer* recordings[3] = {first.get(), second.get(), third.get()};
    int32_t positions[3] = {32000, -1, 960};
};

// Enrolment with three recordings leaves exactly the engine's package in a CreateStreamOnHGlobal
// stream, and the next arming pattern carries it with the user-defined threshold.
TEST_F(Enrollment, ComputedModelLandsInTheStreamAndIsArmedAsTheUserModel) {
    IStream* created = nullptr;
    // TRUE makes the stream free its memory block when it is finally released, so the test has no
    // handle to free.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &created), S_OK);
    StreamHolder stream(created);

    ASSERT_EQ(Compute(stream.get()), S_OK);
    EXPECT_EQ(ReadWholeStream(stream.get()), package);
    EXPECT_EQ(ScriptedEngine::CountOf(Function::StartEnrollmentUtterance), 3u);

    ExpectLine("[ComputeAndAddUserModelData] Recordings: 3", Form::Plain, 5, 0);
    ExpectLine("[Recording 1] KeywordBytePos: 32000", Form::Plain, 5, 1);
    ExpectLine("[Recording 2] KeywordBytePos: -1", Form::Plain, 5, 1);
    ExpectLine("[Recording 3] KeywordBytePos: 960", Form::Plain, 5, 1);
    ExpectLine("[ComputeAndAddUserModelData] Exit.", Form::Plain, 4, 0);
    // The single-line checks above do not cover order. This one shows that the recordings are
    // logged before training and that the stream is written only after training has ended.
    EXPECT_TRUE(
        logger.InOrder({"[ComputeAndAddUserModelData] Entry.", "[ComputeAndAddUserModelData] Recordings: 3",
                        "[Recording 1] KeywordBytePos: 32000", "[Recording 2] KeywordBytePos: -1",
                        "[Recording 3] KeywordBytePos: 960", "[TrainModel] Exit.", "[WriteModelToIStream] Entry.",
                        "[WriteModelToIStream] Exit.", "[ComputeAndAddUserModelData] Exit."}));

    const KeywordSelector selector{1, 1033};
    SOUNDDETECTOR_PATTERNHEADER* pattern = nullptr;
    ASSERT_EQ(Adapter().BuildArmingPatternData(stream.get(), &selector, 1, &pattern), S_OK);
    ASSERT_NE(pattern, nullptr);
    // The checks below read the pattern by byte offset: total size at 0, the type GUID at 4, the
    // threshold at 24, the package size at 40 and the package itself from 44. With the 15-byte
    // package the total is 44 + 15 = 59.
    const auto* block = reinterpret_cast<const uint8_t*>(pattern);
    EXPECT_EQ(ReadU32(block), 44u + package.size());
    EXPECT_EQ(std::memcmp(block + 4, &patternType, sizeof(GUID)), 0);
    // 384 is 1.5 times 256.
    EXPECT_EQ(ReadU32(block + 24), 384u);  // the user threshold file holds 1.5
    EXPECT_EQ(ReadU32(block + 40), package.size());
    EXPECT_EQ(std::vector<uint8_t>(block + 44, block + 44 + package.size()), package);
    // The pattern comes back in COM task memory, which the caller has to free.
    CoTaskMemFree(pattern);
}

// One refused call. The flags stream, positions and recordings tell whether the real pointer is
// passed (true) or null (false); line and form describe the single log line expected after the
// entry line.
struct Rejection {
    const char* name;
    bool stream;
    KeywordSelector selector;
    bool positions;
    bool recordings;
    uint32_t count;
    int nullRecording;  // index of a null entry, or -1
    std::string line;
    Form form;
};

// Cases print as their names, so that test names stay the same from build to build.
void PrintTo(const Rejection& value, std::ostream* out) { *out << value.name; }

class Rejections : public Enrollment, public ::testing::WithParamInterface<Rejection> {};

TEST_P(Rejections, AreLoggedAndAnsweredBeforeAnythingIsTrained) {
    const Rejection& rejection = GetParam();
    StreamHolder stream(CreateMemoryStream(oldContent));
    if (rejection.nullRecording >= 0) {
        // Clears only the borrowed pointer; the holder still owns the buffer and releases it with
        // the fixture.
        recordings[rejection.nullRecording] = nullptr;
    }

    const HRESULT result = Adapter().ComputeAndAddUserModelData(
        rejection.stream ? stream.get() : nullptr, rejection.selector, rejection.positions ? positions : nullptr,
        rejection.recordings ? recordings : nullptr, rejection.count);
    EXPECT_EQ(result, E_INVALIDARG);
    ExpectLine(rejection.line, rejection.form, 1, 0);
    // Comparing the complete log, not just searching it, proves that the call stopped at the first
    // failed check: no recording line and no second complaint may follow.
    EXPECT_EQ(logger.Texts(), (std::vector<std::string>{"[ComputeAndAddUserModelData] Entry.", rejection.line}));
    EXPECT_TRUE(ScriptedEngine::Calls().empty());
    EXPECT_EQ(ReadWholeStream(stream.get()), oldContent);
}

const std::string noRecordings = "[ComputeAndAddUserModelData] No recordings provided for model computation.";
const std::string nullPointers =
    "[ComputeAndAddUserModelData] Validation error, KeywordBytePos or an entry of Recordings is null.";

// Rows with two faults pin the order of the checks: a zero count is reported before a wrong
// keyword, and a missing stream before a null entry. An unknown language shares the keyword's
// message, so there both keyword IDs read 1 and only the language ID tells what was wrong.
INSTANTIATE_TEST_SUITE_P(
    Adapter, Rejections,
    ::testing::Values(
        Rejection{"NoRecordingsArray", true, {1, 1033}, true, false, 3, -1, noRecordings, Form::Plain},
        Rejection{"CountZero", true, {1, 1033}, true, true, 0, -1, noRecordings, Form::Plain},
        // The recordings are checked before the keyword.
        Rejection{"CountZeroAndKeywordTwo", true, {2, 1033}, true, true, 0, -1, noRecordings, Form::Plain},
        Rejection{
            "KeywordTwo",
            true,
            {2, 1033},
            true,
            true,
            3,
            -1,
            "[ComputeAndAddUserModelData] Validation error, expected keyword ID: 1, actual keyword ID: 2. Language ID: 1033.",
            Form::Formatted},
        Rejection{
            "LanguageNotConfigured",
            true,
            {1, 1031},
            true,
            true,
            3,
            -1,
            "[ComputeAndAddUserModelData] Validation error, expected keyword ID: 1, actual keyword ID: 1. Language ID: 1031.",
            Form::Formatted},
        Rejection{"NoStream",
                  false,
                  {1, 1033},
                  true,
                  true,
                  3,
                  -1,
                  "[ComputeAndAddUserModelData] Pointer to ModelData is null.",
                  Form::Plain},
        // Null positions or a null recording would crash the recordings lines or the locking.
        Rejection{"NoPositions", true, {1, 1033}, false, true, 3, -1, nullPointers, Form::Plain},
        Rejection{"NullFirstRecording", true, {1, 1033}, true, true, 3, 0, nullPointers, Form::Plain},
        Rejection{"NullLastRecording", true, {1, 1033}, true, true, 3, 2, nullPointers, Form::Plain},
        // Only the first count entries are looked at.
        Rejection{"NoStreamBeforeNullEntry",
                  false,
                  {1, 1033},
                  true,
                  true,
                  3,
                  1,
                  "[ComputeAndAddUserModelData] Pointer to ModelData is null.",
                  Form::Plain}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Enrollment, OnlyTheCountedRecordingsAreChecked) {
    StreamHolder stream(CreateMemoryStream());
    // The same null entry is refused when the count is 3, as the NullLastRecording case shows;
    // with a count of 2 it lies outside the range.
    recordings[2] = nullptr;

    EXPECT_EQ(Adapter().ComputeAndAddUserModelData(stream.get(), {1, 1033}, positions, recordings, 2), S_OK);
    EXPECT_EQ(ScriptedEngine::CountOf(Function::StartEnrollmentUtterance), 2u);
}

// The pair holds the engine function that fails and which of its calls does so, counted from zero.
class TrainingFailures : public Enrollment, public ::testing::WithParamInterface<std::pair<Function, size_t>> {};

// Also when training failed after handing out a buffer (packaging), nothing reaches the stream.
TEST_P(TrainingFailures, LeaveTheStreamAsItWas) {
    // 17 is the status the engine answers with. It does not reach the caller, who gets E_FAIL
    // whichever step failed.
    ScriptedEngine::FailCall(GetParam().first, GetParam().second, 17);
    StreamHolder stream(CreateMemoryStream(oldContent));

    EXPECT_EQ(Compute(stream.get()), E_FAIL);
    ExpectLine("[ComputeAndAddUserModelData] Failed to train model.", Form::Status, 1, 0, E_FAIL);
    EXPECT_EQ(logger.Texts().back(), "[ComputeAndAddUserModelData] Failed to train model.");
    EXPECT_FALSE(logger.Contains("[WriteModelToIStream] Entry."));
    EXPECT_EQ(ReadWholeStream(stream.get()), oldContent);
}

// Looked up by the index of the case, so the names must keep the order and number of the values
// below; a case without a name would read past the end of the array.
const char* const trainingFailureNames[] = {"Finalisation", "PackagingAfterTheBufferWasHandedOut", "Session"};

INSTANTIATE_TEST_SUITE_P(Adapter, TrainingFailures,
                         ::testing::Values(std::pair<Function, size_t>{Function::FinalizeEnrollment, 0},
                                           std::pair<Function, size_t>{Function::PrepareLpeData, 1},
                                           std::pair<Function, size_t>{Function::SetAttribute, 0}),
                         [](const auto& info) { return std::string(trainingFailureNames[info.index]); });

TEST_F(Enrollment, StreamWriteFailureIsLoggedWithItsResult) {
    FaultyStream* faulty = FaultyStream::Create(oldContent);
    StreamHolder stream(faulty);
    // The caller gets only E_FAIL, while the log line keeps the stream's own code,
    // STG_E_MEDIUMFULL.
    faulty->Fail(FaultyStream::Call::SetSize, STG_E_MEDIUMFULL);

    EXPECT_EQ(Compute(stream.get()), E_FAIL);
    ExpectLine("[ComputeAndAddUserModelData] Failed to write model to IStream.", Form::Status, 1, 0, STG_E_MEDIUMFULL);
    EXPECT_FALSE(logger.Contains("[ComputeAndAddUserModelData] Exit."));
}

TEST_F(Enrollment, MissingModelFileFailsBeforeTheEngine) {
    folder.RemoveFile(ConfigurationFolder::KeyphraseFile(1033));
    StreamHolder stream(CreateMemoryStream(oldContent));

    EXPECT_EQ(Compute(stream.get()), E_FAIL);
    ExpectLine("[ComputeAndAddUserModelData] Failed to get enrollment parameters.", Form::Status, 1, 0, E_FAIL);
    EXPECT_TRUE(ScriptedEngine::Calls().empty());
    // The recordings are logged before the model files are looked up, so their lines appear even
    // though the engine is not called.
    EXPECT_TRUE(logger.InOrder(
        {"[Recording 3] KeywordBytePos: 960", "[ComputeAndAddUserModelData] Failed to get enrollment parameters."}));
}

// A missing registry value is not an error: the call succeeds, logs the fallback at level 3 and
// passes "3" to the engine.
TEST_F(Enrollment, EngineLogLevelFallsBackToThreeWithoutTheRegistryValue) {
    StreamHolder stream(CreateMemoryStream());

    ASSERT_EQ(Compute(stream.get()), S_OK);
    ExpectLine("[ComputeAndAddUserModelData] Failed to get SDK logger severity level. Continuing with log level: 3",
               Form::Formatted, 3, 0);
    EXPECT_EQ(EngineLogLevel(), "3");
}

TEST_F(Enrollment, EngineLogLevelComesFromTheRegistry) {
    // 4 differs from the fallback of 3, so the level seen by the engine can only have come from
    // the registry.
    registry.SetDword(L"SDKLoggerLevel", 4);
    StreamHolder stream(CreateMemoryStream());

    ASSERT_EQ(Compute(stream.get()), S_OK);
    EXPECT_FALSE(logger.Contains(
        "[ComputeAndAddUserModelData] Failed to get SDK logger severity level. Continuing with log level: 3"));
    EXPECT_EQ(EngineLogLevel(), "4");
}

}  // namespace
