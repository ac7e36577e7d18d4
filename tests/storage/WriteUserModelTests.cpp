/*
 * Checks that WriteModelToIStream replaces the whole content of a stream, commits it, and reports
 * each way this can fail. The Write helper passes text to the adapter as bytes; the success tests
 * then look at the content, the position and the calls made, and also read the model back through
 * the adapter. The failure table scripts faults in resizing, seeking, writing, committing and
 * reverting. Its shared body builds the expected log order from the row and compares the number of
 * commits and reverts.
 */
#include <functional>
#include <memory>
#include <ostream>

#include "storage/StorageFixture.h"

namespace {

using Form = CapturingLogger::Form;
using Call = FaultyStream::Call;

const std::string entryLine = "[WriteModelToIStream] Entry.";
const std::string exitLine = "[WriteModelToIStream] Exit.";
const std::string writeLine = "[WriteModelToIStream] Failed to write model to IStream.";
const std::string commitLine = "[WriteModelToIStream] Failed to commit data to stream.";
const std::string revertLine = "[WriteModelToIStream] Failed to revert IStream changes.";
// The length is repeated as 10 in the expected log lines, so both must change together.
const std::string model = "KWOV newer";  // 10 bytes

class WriteUserModel : public StorageFixture {
protected:
    // An empty vector may return null from data(), so an empty model is passed as a valid address
    // with length 0. That keeps the test about the empty model and not about a null pointer.
    HRESULT Write(const std::string& bytes, IStream* stream) {
        const std::vector<uint8_t> data = Bytes(bytes);
        const uint8_t unused = 0;
        return adapter.WriteModelToIStream(data.empty() ? &unused : data.data(), static_cast<uint32_t>(data.size()),
                                           stream);
    }
};

// The old content is 35 bytes and the new one 10. If the stream were not cut, 25 old bytes would
// remain behind the new model and the comparison of the whole stream would fail.
TEST_F(WriteUserModel, ReplacesALongerOldModelWithExactlyTheNewOne) {
    StreamHolder stream(CreateMemoryStream(Bytes("KWOV an older and much longer model")));

    EXPECT_EQ(Write(model, stream.get()), S_OK);

    EXPECT_EQ(ReadWholeStream(stream.get()), Bytes(model));
    EXPECT_TRUE(logger.InOrder({entryLine, "[WriteModelToIStream] Bytes written: 10.", exitLine}));
    ExpectLine("[WriteModelToIStream] Bytes written: 10.", 5, Form::Formatted);
    ExpectLine(exitLine, 4, Form::Plain);
    ExpectEveryLineFlagged();

    logger.Clear();
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    // The write left the position behind the model and the test does not rewind, so this also
    // relies on the read finding the start by itself.
    ASSERT_EQ(adapter.GetUserModelFromIStream(stream.get(), &buffer, &size), S_OK);
    // The adapter hands over an array that the caller must release with delete[].
    const std::unique_ptr<uint8_t[]> owned(buffer);
    EXPECT_EQ(std::string(buffer, buffer + size), model);
}

TEST_F(WriteUserModel, LeavesTheStreamPositionedAfterTheModel) {
    StreamHolder stream(CreateMemoryStream());
    ASSERT_EQ(Write(model, stream.get()), S_OK);
    const LARGE_INTEGER noMove{};
    ULARGE_INTEGER position{};
    stream.get()->Seek(noMove, STREAM_SEEK_CUR, &position);
    EXPECT_EQ(position.QuadPart, model.size());
}

// An empty model works as a way to erase: the old bytes are gone, and the check that follows finds
// no model.
TEST_F(WriteUserModel, EmptyModelLeavesAnEmptyStreamWithoutUserModel) {
    StreamHolder stream(CreateMemoryStream(Bytes("KWOV old model")));

    EXPECT_EQ(Write("", stream.get()), S_OK);

    EXPECT_TRUE(ReadWholeStream(stream.get()).empty());
    EXPECT_TRUE(logger.Contains("[WriteModelToIStream] Bytes written: 0."));
    EXPECT_EQ(adapter.CheckIStreamForUserModel(stream.get()), E_FAIL);
    EXPECT_TRUE(logger.Contains("[CheckIStreamForUserModel] There is no user model data in IStream."));
}

// The absence of a revert matters as much as the single commit: reverting belongs to the path
// where the commit fails.
TEST_F(WriteUserModel, MakesOneWriteOfTheWholeModelAndCommitsIt) {
    FaultyStream* stream = FaultyStream::Create();
    StreamHolder holder(stream);
    ASSERT_EQ(Write(model, stream), S_OK);
    EXPECT_EQ(stream->Calls(Call::Write), 1u);
    EXPECT_EQ(stream->Calls(Call::Commit), 1u);
    EXPECT_EQ(stream->Calls(Call::Revert), 0u);
    EXPECT_EQ(stream->Content(), Bytes(model));
}

struct WriteFailureCase {
    const char* name;
    std::function<void(FaultyStream&)> script;
    // The status of the last call that failed. When commit and revert both fail, this is the
    // revert's STG_E_ACCESSDENIED and not the commit's STG_E_MEDIUMFULL.
    HRESULT expected;
    std::vector<std::string> statusLines;  // level 2, with status, in this order
    // Runs parallel to statusLines: the body reads statuses[i] for each statusLines[i], so this
    // list must not be shorter.
    std::vector<HRESULT> statuses;
    std::string countLine;  // level 5 after a failed write; empty: none
    // Calls made, whether they succeed or not, so a failing commit still counts as 1.
    unsigned commits;
    unsigned reverts;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const WriteFailureCase& row, std::ostream* out) { *out << row.name; }

class WriteUserModelFailure : public WriteUserModel, public ::testing::WithParamInterface<WriteFailureCase> {};

TEST_P(WriteUserModelFailure, LogsEachFailingCallAndAlwaysTheExitLine) {
    const WriteFailureCase& row = GetParam();
    FaultyStream* stream = FaultyStream::Create(Bytes("KWOV old"));
    StreamHolder holder(stream);
    row.script(*stream);

    EXPECT_EQ(Write(model, stream), row.expected);

    // Grows into the full expected sequence: entry, failure lines, the count line if there is one,
    // exit. For ShortWrite that is entryLine, writeLine, the line with 10 and 3, exitLine.
    std::vector<std::string> order{entryLine};
    for (size_t i = 0; i < row.statusLines.size(); ++i) {
        ExpectLine(row.statusLines[i], 2, Form::Status, row.statuses[i]);
        order.push_back(row.statusLines[i]);
    }
    if (!row.countLine.empty()) {
        ExpectLine(row.countLine, 5, Form::Formatted);
        order.push_back(row.countLine);
    }
    order.push_back(exitLine);
    EXPECT_TRUE(logger.InOrder(order));
    // InOrder allows other entries after the last match, so the exit line is separately required
    // to be the final one.
    EXPECT_EQ(logger.entries.back().text, exitLine);
    EXPECT_FALSE(logger.Contains("[WriteModelToIStream] Bytes written: 10."));
    EXPECT_EQ(stream->Calls(Call::Commit), row.commits);
    EXPECT_EQ(stream->Calls(Call::Revert), row.reverts);
    ExpectEveryLineFlagged();
}

// Failures up to the write end with neither commit nor revert; only a failed commit leads to a
// revert. In ShortWrite the logged status is S_OK, because the stream claimed success, while the
// result is E_FAIL because 3 is less than 10.
INSTANTIATE_TEST_SUITE_P(
    Faults, WriteUserModelFailure,
    ::testing::Values(
        WriteFailureCase{"SetSizeFails",
                         [](FaultyStream& s) { s.Fail(Call::SetSize, STG_E_MEDIUMFULL); },
                         STG_E_MEDIUMFULL,
                         {"[WriteModelToIStream] Failed to change stream size."},
                         {STG_E_MEDIUMFULL},
                         "",
                         0,
                         0},
        WriteFailureCase{"SeekFails",
                         [](FaultyStream& s) { s.Fail(Call::Seek, STG_E_INVALIDFUNCTION); },
                         STG_E_INVALIDFUNCTION,
                         {"[WriteModelToIStream] Failed to seek to stream begining."},
                         {STG_E_INVALIDFUNCTION},
                         "",
                         0,
                         0},
        WriteFailureCase{"WriteFails",
                         [](FaultyStream& s) { s.Fail(Call::Write, STG_E_MEDIUMFULL); },
                         STG_E_MEDIUMFULL,
                         {writeLine},
                         {STG_E_MEDIUMFULL},
                         "[WriteModelToIStream] Expected data length: 10, actually wrote: 0.",
                         0,
                         0},
        // A write that claims success but stops short is a failure all the same, and nothing is committed.
        WriteFailureCase{"ShortWrite",
                         [](FaultyStream& s) { s.Report(Call::Write, 3); },
                         E_FAIL,
                         {writeLine},
                         {S_OK},
                         "[WriteModelToIStream] Expected data length: 10, actually wrote: 3.",
                         0,
                         0},
        WriteFailureCase{"CommitFailsRevertWorks",
                         [](FaultyStream& s) { s.Fail(Call::Commit, STG_E_MEDIUMFULL); },
                         STG_E_MEDIUMFULL,
                         {commitLine},
                         {STG_E_MEDIUMFULL},
                         "",
                         1,
                         1},
        WriteFailureCase{"CommitAndRevertFail",
                         [](FaultyStream& s) {
                             s.Fail(Call::Commit, STG_E_MEDIUMFULL);
                             // Both faults are set before the write starts; this one takes effect
                             // only because the failed commit makes the adapter revert.
                             s.Fail(Call::Revert, STG_E_ACCESSDENIED);
                         },
                         STG_E_ACCESSDENIED,
                         {commitLine, revertLine},
                         {STG_E_MEDIUMFULL, STG_E_ACCESSDENIED},
                         "",
                         1,
                         1}),
    [](const ::testing::TestParamInfo<WriteFailureCase>& info) { return std::string(info.param.name); });

}  // namespace
