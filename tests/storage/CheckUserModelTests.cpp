/*
 * Runs CheckIStreamForUserModel against scripted streams and checks both the HRESULT it returns
 * and the lines it logs. Each table row holds the stream content, an optional script that makes a
 * call misbehave, and the outcome to expect. One parameterized body builds the stream, applies the
 * script, moves the position to the end and only then calls the adapter. The last test repeats the
 * marker-only case on a stream from CreateMemoryStream, where the answer to a short read is not
 * scripted.
 */
#include <functional>
#include <ostream>

#include "storage/StorageFixture.h"

namespace {

using Form = CapturingLogger::Form;
using Call = FaultyStream::Call;

const std::string entryLine = "[CheckIStreamForUserModel] Entry.";
const std::string exitLine = "[CheckIStreamForUserModel] Exit.";
const std::string noModelLine = "[CheckIStreamForUserModel] There is no user model data in IStream.";
const std::string seekLine = "[CheckIStreamForUserModel] Failed to set pointer to the beginning of IStream.";
const std::string readLine = "[CheckIStreamForUserModel] Failed to read from IStream.";

struct CheckCase {
    const char* name;
    std::string content;
    // Null when the stream should behave normally. The test body checks for that, because calling
    // an empty std::function throws.
    std::function<void(FaultyStream&)> script;
    // Doubles as the status of the failure line when failureForm is Status, since the failing
    // call's code is returned unchanged.
    HRESULT expected;
    std::string failureLine;  // empty: none
    int failureLevel;
    Form failureForm;
    // False where the seek or the read itself fails: the adapter then returns without its exit
    // line.
    bool exitLogged;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const CheckCase& row, std::ostream* out) { *out << row.name; }

class CheckUserModel : public StorageFixture, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckUserModel, AnswersAndLogs) {
    const CheckCase& row = GetParam();
    FaultyStream* stream = FaultyStream::Create(Bytes(row.content));
    StreamHolder holder(stream);
    if (row.script) {
        row.script(*stream);
    }
    // Start anywhere: the check seeks to the beginning itself.
    const LARGE_INTEGER end{};
    // With the position at the end, a check that forgot to seek would read 0 bytes and answer
    // E_FAIL for "KWOV" instead of S_OK.
    stream->Inner()->Seek(end, STREAM_SEEK_END, nullptr);

    EXPECT_EQ(adapter.CheckIStreamForUserModel(stream), row.expected);

    EXPECT_EQ(logger.IndexOf(entryLine), 0);
    ExpectLine(entryLine, 4, Form::Plain);
    if (!row.failureLine.empty()) {
        ExpectLine(row.failureLine, row.failureLevel, row.failureForm,
                   row.failureForm == Form::Status ? std::optional<HRESULT>(row.expected) : std::nullopt);
    }
    if (row.exitLogged) {
        ExpectLine(exitLine, 4, Form::Plain);
        EXPECT_EQ(logger.entries.back().text, exitLine);
        // The request is one byte longer than the four of "KWOV", so a stream holding just the
        // marker gives a short read and must still pass.
        EXPECT_EQ(stream->LastReadRequest(), 5u);
    } else {
        EXPECT_FALSE(logger.Contains(exitLine));
    }
    ExpectEveryLineFlagged();
}

// In ShortReadOfAModel the content does start with the marker, but the read reports 3 bytes, so
// the reported count has to decide and the answer is E_FAIL. S_FALSE from the read is a success
// code and is handed back as it is.
INSTANTIATE_TEST_SUITE_P(
    Streams, CheckUserModel,
    ::testing::Values(CheckCase{"Empty", "", nullptr, E_FAIL, noModelLine, 5, Form::Plain, true},
                      CheckCase{"ThreeBytesOfMarker", "KWO", nullptr, E_FAIL, noModelLine, 5, Form::Plain, true},
                      CheckCase{"OtherMarker", "KWOX model", nullptr, E_FAIL, noModelLine, 5, Form::Plain, true},
                      CheckCase{"LowerCaseMarker", "kwov model", nullptr, E_FAIL, noModelLine, 5, Form::Plain, true},
                      CheckCase{"MarkerNotAtStart", " KWOV", nullptr, E_FAIL, noModelLine, 5, Form::Plain, true},
                      CheckCase{"ExactlyTheMarker", "KWOV", nullptr, S_OK, "", 0, Form::Plain, true},
                      CheckCase{"MarkerAndModel", "KWOV\xff rest", nullptr, S_OK, "", 0, Form::Plain, true},
                      CheckCase{"ReadAnswersSFalse", "KWOV", [](FaultyStream& s) { s.Answer(Call::Read, S_FALSE); },
                                S_FALSE, "", 0, Form::Plain, true},
                      CheckCase{"ShortReadOfAModel", "KWOV model", [](FaultyStream& s) { s.Report(Call::Read, 3); },
                                E_FAIL, noModelLine, 5, Form::Plain, true},
                      CheckCase{"SeekFails", "KWOV model",
                                [](FaultyStream& s) { s.Fail(Call::Seek, STG_E_INVALIDFUNCTION); },
                                STG_E_INVALIDFUNCTION, seekLine, 2, Form::Status, false},
                      CheckCase{"ReadFails", "KWOV model",
                                [](FaultyStream& s) { s.Fail(Call::Read, STG_E_ACCESSDENIED); }, STG_E_ACCESSDENIED,
                                readLine, 2, Form::Status, false}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

TEST_F(StorageFixture, CheckOfRealStreamHoldingOnlyTheMarkerFindsAModel) {
    StreamHolder stream(CreateMemoryStream(Bytes("KWOV")));
    // The short read may come back as S_OK or S_FALSE, depending on the stream.
    EXPECT_TRUE(SUCCEEDED(adapter.CheckIStreamForUserModel(stream.get())));
    EXPECT_FALSE(logger.Contains(noModelLine));
}

}  // namespace
