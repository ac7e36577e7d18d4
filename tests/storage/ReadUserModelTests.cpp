/*
 * Checks how GetUserModelFromIStream turns a stream into a caller-owned buffer and a size.
 * ReadFrom presets both outputs to recognizable values, calls the adapter and packs the results so
 * that the tests can tell a written output from an untouched one. Successful reads must return the
 * exact bytes, in one read, with the position left at the end. The failure table scripts seek,
 * read and size faults, and expects a null buffer together with a size that shows how far the
 * operation got.
 */
#include <functional>
#include <memory>
#include <ostream>

#include "storage/StorageFixture.h"

namespace {

using Form = CapturingLogger::Form;
using Call = FaultyStream::Call;

const std::string entryLine = "[GetUserModelFromIStream] Entry.";
const std::string exitLine = "[GetUserModelFromIStream] Exit.";
// The length is repeated as 15 in the expected log lines, the failure table and the oversized
// streams, so a change to this text must be carried over to them.
const std::string model = "KWOV user model";  // 15 bytes

struct ReadResult {
    HRESULT result;
    // Null both when the adapter stored null and when it stored nothing; bufferUntouched tells the
    // two apart.
    std::unique_ptr<uint8_t[]> buffer;
    uint32_t size;
    bool bufferUntouched;  // the operation never wrote *modelBuffer
};

class ReadUserModel : public StorageFixture {
protected:
    // The buffer starts as the address of a member, which no allocation can return, so finding it
    // unchanged afterwards proves that the adapter did not write the output.
    ReadResult ReadFrom(IStream* stream) {
        uint8_t* buffer = reinterpret_cast<uint8_t*>(&bufferSentinel);
        // A size that stays at this value was never written.
        uint32_t size = 0xDEADBEEF;
        const HRESULT result = adapter.GetUserModelFromIStream(stream, &buffer, &size);
        const bool untouched = buffer == reinterpret_cast<uint8_t*>(&bufferSentinel);
        // An untouched pointer must not go into the unique_ptr, which would call delete[] on the
        // address of bufferSentinel.
        return {result, std::unique_ptr<uint8_t[]>(untouched ? nullptr : buffer), size, untouched};
    }
    int bufferSentinel = 0;
};

TEST_F(ReadUserModel, HandsOutTheWholeStreamAndLeavesItAtTheEnd) {
    StreamHolder stream(CreateMemoryStream(Bytes(model)));
    const ReadResult read = ReadFrom(stream.get());

    ASSERT_EQ(read.result, S_OK);
    ASSERT_NE(read.buffer, nullptr);
    EXPECT_EQ(read.size, model.size());
    // The string is built from the reported size rather than up to a terminator, so a wrong size
    // shows up here as well.
    EXPECT_EQ(std::string(read.buffer.get(), read.buffer.get() + read.size), model);
    EXPECT_TRUE(
        logger.InOrder({entryLine, "[GetUserModelFromIStream] Expected user model size from IStream: 15.",
                        "[GetUserModelFromIStream] User model data read successfully. Data size: 15.", exitLine}));
    ExpectLine("[GetUserModelFromIStream] Expected user model size from IStream: 15.", 5, Form::Formatted);
    ExpectLine("[GetUserModelFromIStream] User model data read successfully. Data size: 15.", 5, Form::Formatted);
    ExpectLine(exitLine, 4, Form::Plain);
    ExpectEveryLineFlagged();

    // A move of zero from the current position changes nothing and only reports where the stream
    // stands, here 15.
    const LARGE_INTEGER noMove{};
    ULARGE_INTEGER position{};
    stream.get()->Seek(noMove, STREAM_SEEK_CUR, &position);
    EXPECT_EQ(position.QuadPart, model.size());
}

TEST_F(ReadUserModel, MakesOneReadOfExactlyTheStreamSize) {
    FaultyStream* stream = FaultyStream::Create(Bytes(model));
    StreamHolder holder(stream);
    ASSERT_EQ(ReadFrom(stream).result, S_OK);
    EXPECT_EQ(stream->Calls(Call::Read), 1u);
    EXPECT_EQ(stream->LastReadRequest(), model.size());
}

// S_FALSE counts as success when all 15 bytes arrive: the buffer is still handed out and the
// caller sees S_FALSE.
TEST_F(ReadUserModel, ReadAnsweringSFalseStillHandsOutTheModel) {
    FaultyStream* stream = FaultyStream::Create(Bytes(model));
    StreamHolder holder(stream);
    stream->Answer(Call::Read, S_FALSE);
    const ReadResult read = ReadFrom(stream);
    EXPECT_EQ(read.result, S_FALSE);
    ASSERT_NE(read.buffer, nullptr);
    EXPECT_EQ(read.size, model.size());
    EXPECT_TRUE(logger.Contains(exitLine));
}

struct ReadFailureCase {
    const char* name;
    // Called without a null check, so each row must supply one.
    std::function<void(FaultyStream&)> script;
    HRESULT expected;
    std::string failureLine;
    Form failureForm;
    // Keeps 0xDEADBEEF when a seek fails before the size is known, is 15 once the size has been
    // stored, and is 0 when the stream is refused as too large.
    uint32_t expectedSize;  // what *modelSize holds afterwards
    bool exitLogged;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const ReadFailureCase& row, std::ostream* out) { *out << row.name; }

class ReadUserModelFailure : public ReadUserModel, public ::testing::WithParamInterface<ReadFailureCase> {};

TEST_P(ReadUserModelFailure, HandsOutNoBuffer) {
    const ReadFailureCase& row = GetParam();
    FaultyStream* stream = FaultyStream::Create(Bytes(model));
    StreamHolder holder(stream);
    row.script(*stream);

    const ReadResult read = ReadFrom(stream);

    EXPECT_EQ(read.result, row.expected);
    // The two buffer checks belong together. ReadFrom also returns null for an untouched pointer,
    // so only this one proves that the adapter stored null itself, even when its very first seek
    // fails.
    EXPECT_FALSE(read.bufferUntouched);
    EXPECT_EQ(read.buffer, nullptr);
    EXPECT_EQ(read.size, row.expectedSize);
    ExpectLine(row.failureLine, 2, row.failureForm);
    EXPECT_EQ(logger.Contains(exitLine), row.exitLogged);
    ExpectEveryLineFlagged();
}

// The last argument of Fail picks the seek: 1 is the move to the end that finds the size, 2 the
// move back to the start. In the read rows the logged status is what the read returned, while the
// result can differ: 9 of 15 bytes with status 0x0 still gives E_FAIL.
INSTANTIATE_TEST_SUITE_P(
    Faults, ReadUserModelFailure,
    ::testing::Values(
        ReadFailureCase{"SeekToEndFails", [](FaultyStream& s) { s.Fail(Call::Seek, STG_E_INVALIDFUNCTION, 1); },
                        STG_E_INVALIDFUNCTION, "[GetUserModelFromIStream] Failed to set pointer to end of stream.",
                        Form::Plain, 0xDEADBEEF, false},
        ReadFailureCase{"SeekToStartFails", [](FaultyStream& s) { s.Fail(Call::Seek, STG_E_ACCESSDENIED, 2); },
                        STG_E_ACCESSDENIED, "[GetUserModelFromIStream] Failed set pointer to beggining of stream",
                        Form::Plain, 0xDEADBEEF, false},
        ReadFailureCase{"ReadFails", [](FaultyStream& s) { s.Fail(Call::Read, STG_E_ACCESSDENIED); },
                        STG_E_ACCESSDENIED,
                        "[GetUserModelFromIStream] Reading user model data failed. Status: 0x80030005 . Data size: 0 , "
                        "expected: 15.",
                        Form::Formatted, 15, true},
        ReadFailureCase{"ShortRead", [](FaultyStream& s) { s.Report(Call::Read, 9); }, E_FAIL,
                        "[GetUserModelFromIStream] Reading user model data failed. Status: 0x0 . Data size: 9 , "
                        "expected: 15.",
                        Form::Formatted, 15, true},
        ReadFailureCase{"ShortReadAnsweringSFalse", [](FaultyStream& s) { s.Report(Call::Read, 4, S_FALSE); }, E_FAIL,
                        "[GetUserModelFromIStream] Reading user model data failed. Status: 0x1 . Data size: 4 , "
                        "expected: 15.",
                        Form::Formatted, 15, true},
        // Sizes of 4 GiB and more are refused, never cut to their low 32 bits (here 0 and 15).
        ReadFailureCase{"FourGiB", [](FaultyStream& s) { s.ReportEndPosition(0x100000000ull); }, E_FAIL,
                        "[GetUserModelFromIStream] Stream size 4294967296 is too large for a user model.",
                        Form::Formatted, 0, false},
        ReadFailureCase{"FourGiBPlusTheModel", [](FaultyStream& s) { s.ReportEndPosition(0x100000000ull + 15); },
                        E_FAIL, "[GetUserModelFromIStream] Stream size 4294967311 is too large for a user model.",
                        Form::Formatted, 0, false}),
    [](const ::testing::TestParamInfo<ReadFailureCase>& info) { return std::string(info.param.name); });

// The low 32 bits of this size are 15, exactly the real content length, so a size cut short would
// lead to a read that looks fine. Counting zero reads shows that the refusal comes first.
TEST_F(ReadUserModel, StreamOfFourGiBIsNotRead) {
    FaultyStream* stream = FaultyStream::Create(Bytes(model));
    StreamHolder holder(stream);
    stream->ReportEndPosition(0x100000000ull + 15);
    EXPECT_EQ(ReadFrom(stream).result, E_FAIL);
    EXPECT_EQ(stream->Calls(Call::Read), 0u);
    EXPECT_FALSE(logger.Contains("[GetUserModelFromIStream] Expected user model size from IStream: 15."));
}

// Reading nothing is a success here, whereas CheckIStreamForUserModel answers E_FAIL for an empty
// stream. The buffer pointer is left unchecked.
TEST_F(ReadUserModel, EmptyStreamGivesAnEmptyModel) {
    StreamHolder stream(CreateMemoryStream());
    const ReadResult read = ReadFrom(stream.get());
    EXPECT_EQ(read.result, S_OK);
    EXPECT_EQ(read.size, 0u);
    EXPECT_TRUE(logger.Contains("[GetUserModelFromIStream] User model data read successfully. Data size: 0."));
}

}  // namespace
