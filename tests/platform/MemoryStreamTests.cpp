/*
 * Checks the memory stream from CreateStreamOnHGlobal against the results Windows gives; rows and
 * tests where Wine differs or would crash are skipped through RunningUnderWine. The fixture gives
 * each test an empty stream, which Fill can load with known bytes before the test seeks, reads,
 * writes or resizes it. Position and StreamSize then look at the outcome without changing it,
 * whereas ReadAll moves the position, so a test that cares about the position asks for it first.
 * Position and size are independent: the position may lie beyond the end, and only a write or
 * SetSize changes the size.
 */
#include "RunningUnderWine.h"

#include <objbase.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using PlatformTest::RunningUnderWine;

// Stream calls take their 64-bit values as unions by value; this and Size below let a test pass a
// plain number.
LARGE_INTEGER Move(LONGLONG value) {
    LARGE_INTEGER move{};
    move.QuadPart = value;
    return move;
}

ULARGE_INTEGER Size(ULONGLONG value) {
    ULARGE_INTEGER size{};
    size.QuadPart = value;
    return size;
}

// Holds one reference to stream_ per test and expects it to be the last in TearDown, so interfaces
// queried from the stream must be released within the test.
class MemoryStreamTest : public ::testing::Test {
protected:
    // With a null handle the stream allocates its own memory, and TRUE has it freed together with
    // the last reference.
    void SetUp() override { ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream_), S_OK); }
    void TearDown() override { EXPECT_EQ(stream_->Release(), 0u); }

    void Fill(ULONG count)  // bytes 0, 1, 2, ... from the start, leaving the position at the end
    {
        std::vector<BYTE> bytes(count);
        for (ULONG i = 0; i < count; ++i) bytes[i] = static_cast<BYTE>(i);
        ULONG written = 0;
        // A failed assertion leaves only this helper; the calling test carries on.
        ASSERT_EQ(stream_->Write(bytes.data(), count, &written), S_OK);
        ASSERT_EQ(written, count);
    }

    // A move of 0 from the current position reports where the stream stands without changing it.
    ULONGLONG Position() {
        ULARGE_INTEGER position{};
        EXPECT_EQ(stream_->Seek(Move(0), STREAM_SEEK_CUR, &position), S_OK);
        return position.QuadPart;
    }

    ULONGLONG StreamSize() {
        STATSTG stat{};
        // Leaving out the name means there is no string for the caller to free.
        EXPECT_EQ(stream_->Stat(&stat, STATFLAG_NONAME), S_OK);
        return stat.cbSize.QuadPart;
    }

    // Rewinds and reads everything, leaving the position at the end of the data.
    std::vector<BYTE> ReadAll() {
        EXPECT_EQ(stream_->Seek(Move(0), STREAM_SEEK_SET, nullptr), S_OK);
        // Eight spare bytes let a read beyond the reported size show up as a longer result, and
        // give an empty stream a real buffer too. The final resize keeps just the bytes that were
        // read.
        std::vector<BYTE> bytes(static_cast<std::size_t>(StreamSize()) + 8);
        ULONG read = 0;
        EXPECT_EQ(stream_->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read), S_OK);
        bytes.resize(read);
        return bytes;
    }

    IStream* stream_ = nullptr;
};

struct SeekCase {
    DWORD origin;
    LONGLONG move;
    HRESULT result;
    ULONGLONG position;  // the position afterwards; a failed seek leaves it at 4
    bool beyond32Bits;   // Wine seeks with the low 32 bits of the move only
};

TEST_F(MemoryStreamTest, SeekFromEachOrigin) {
    // Rows start at position 4 of 10 bytes. From there -4 reaches 0 and -5 would be negative, as
    // would -11 from the end, so those fail; 5 past the end is allowed and gives 15. INT64_MAX
    // overflows when added to 4, while its low 32 bits alone are -1, a move that would succeed.
    // Origin 3 is none of the three defined ones.
    const SeekCase cases[] = {
        {STREAM_SEEK_SET, 3, S_OK, 3, false},
        {STREAM_SEEK_SET, -1, STG_E_SEEKERROR, 4, false},
        {STREAM_SEEK_CUR, 2, S_OK, 6, false},
        {STREAM_SEEK_CUR, -4, S_OK, 0, false},
        {STREAM_SEEK_CUR, -5, STG_E_SEEKERROR, 4, false},
        {STREAM_SEEK_END, 0, S_OK, 10, false},
        {STREAM_SEEK_END, -10, S_OK, 0, false},
        {STREAM_SEEK_END, 5, S_OK, 15, false},
        {STREAM_SEEK_END, -11, STG_E_SEEKERROR, 4, false},
        {STREAM_SEEK_CUR, INT64_MAX, STG_E_SEEKERROR, 4, true},
        {3, 0, STG_E_SEEKERROR, 4, false},
    };
    Fill(10);
    for (const SeekCase& c : cases) {
        if (c.beyond32Bits && RunningUnderWine()) continue;
        SCOPED_TRACE(::testing::Message() << "origin " << c.origin << " move " << c.move);
        // Back to 4 before each row, so that no row depends on the one before it.
        ASSERT_EQ(stream_->Seek(Move(4), STREAM_SEEK_SET, nullptr), S_OK);
        // No row expects 12345, so an output left untouched fails the comparison.
        ULARGE_INTEGER reported = Size(12345);
        EXPECT_EQ(stream_->Seek(Move(c.move), c.origin, &reported), c.result);
        EXPECT_EQ(reported.QuadPart, c.position) << "a failed seek still reports the unchanged position";
        EXPECT_EQ(Position(), c.position);
    }
    EXPECT_EQ(StreamSize(), 10u) << "seeking past the end must not grow the stream";
}

TEST_F(MemoryStreamTest, ReadPastTheEndReturnsFewerBytesWithSuccess) {
    Fill(10);
    ASSERT_EQ(stream_->Seek(Move(7), STREAM_SEEK_SET, nullptr), S_OK);
    BYTE buffer[8] = {};
    ULONG read = 99;
    // Bytes 7, 8 and 9 are all that is left. A short read still returns S_OK, so a caller has to
    // look at the count and not at the result.
    EXPECT_EQ(stream_->Read(buffer, sizeof buffer, &read), S_OK);
    EXPECT_EQ(read, 3u);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(buffer[2], 9);
    // Exactly at the end the count is 0, again with success.
    EXPECT_EQ(stream_->Read(buffer, sizeof buffer, &read), S_OK);
    EXPECT_EQ(read, 0u);
}

// Past the end there is nothing to read, whether the stream was sought beyond or cut below the position.
TEST_F(MemoryStreamTest, ReadFromBeyondTheEndGivesNothing) {
    if (RunningUnderWine()) GTEST_SKIP() << "Wine reads leftover bytes from beyond the end and moves the position";
    Fill(10);
    BYTE buffer[8] = {};
    ULONG read = 99;
    ASSERT_EQ(stream_->Seek(Move(100), STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(stream_->Read(buffer, sizeof buffer, &read), S_OK);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(Position(), 100u);

    ASSERT_EQ(stream_->Seek(Move(6), STREAM_SEEK_SET, nullptr), S_OK);
    // The cut to 3 bytes leaves the position at 6, now beyond the end without any seek.
    ASSERT_EQ(stream_->SetSize(Size(3)), S_OK);
    read = 99;
    EXPECT_EQ(stream_->Read(buffer, 1, &read), S_OK);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(Position(), 6u);
}

TEST_F(MemoryStreamTest, WriteGrowsTheStreamAndZeroFillsAGap) {
    Fill(4);
    EXPECT_EQ(StreamSize(), 4u);
    // Position 8 is four bytes past the end. Nothing grows until the write, which puts the tail at
    // 8 and 9 and leaves bytes 4 to 7 as zeros.
    ASSERT_EQ(stream_->Seek(Move(8), STREAM_SEEK_SET, nullptr), S_OK);
    const BYTE tail[2] = {0xAA, 0xBB};
    ULONG written = 0;
    EXPECT_EQ(stream_->Write(tail, 2, &written), S_OK);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(Position(), 10u);
    EXPECT_EQ(ReadAll(), (std::vector<BYTE>{0, 1, 2, 3, 0, 0, 0, 0, 0xAA, 0xBB}));

    ASSERT_EQ(stream_->Seek(Move(1), STREAM_SEEK_SET, nullptr), S_OK);
    // The count output is optional for a write.
    EXPECT_EQ(stream_->Write(tail, 1, nullptr), S_OK);
    EXPECT_EQ(StreamSize(), 10u) << "overwriting inside the stream must not grow it";
    EXPECT_EQ(ReadAll()[1], 0xAA);
}

TEST_F(MemoryStreamTest, SetSizeTruncatesOrGrowsAndKeepsThePosition) {
    Fill(10);
    ASSERT_EQ(stream_->Seek(Move(6), STREAM_SEEK_SET, nullptr), S_OK);
    // Cutting below the position must not pull it back to the new end.
    EXPECT_EQ(stream_->SetSize(Size(3)), S_OK);
    EXPECT_EQ(StreamSize(), 3u);
    EXPECT_EQ(Position(), 6u);

    EXPECT_EQ(stream_->SetSize(Size(5)), S_OK);
    EXPECT_EQ(Position(), 6u);
    const std::vector<BYTE> grown = ReadAll();
    ASSERT_EQ(grown.size(), 5u);
    // Byte 2 lay inside the cut to 3 and so survives both size changes. Nothing is expected of the
    // two bytes added by growing to 5.
    EXPECT_EQ(grown[2], 2);

    EXPECT_EQ(stream_->SetSize(Size(0)), S_OK);
    EXPECT_EQ(StreamSize(), 0u);
}

TEST_F(MemoryStreamTest, SizeIsLimitedTo32Bits) {
    if (RunningUnderWine()) GTEST_SKIP() << "Wine takes the low 32 bits of the size only";
    Fill(2);
    // This is 2 to the power of 32, whose low half is 0: cutting the value to 32 bits would empty
    // the stream, so the size of 2 shows that it was refused as a whole.
    EXPECT_EQ(stream_->SetSize(Size(0x100000000ull)), STG_E_MEDIUMFULL);
    EXPECT_EQ(StreamSize(), 2u);
}

TEST_F(MemoryStreamTest, StatCommitRevertAndLocks) {
    Fill(7);
    STATSTG stat{};
    // This flag asks for the name as well, yet a memory stream has none and leaves the pointer
    // null.
    EXPECT_EQ(stream_->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(stat.type, static_cast<DWORD>(STGTY_STREAM));
    EXPECT_EQ(stat.cbSize.QuadPart, 7u);
    EXPECT_EQ(stat.pwcsName, nullptr);
    EXPECT_EQ(stream_->Commit(STGC_OVERWRITE), S_OK);
    EXPECT_EQ(stream_->Revert(), S_OK);
    EXPECT_EQ(StreamSize(), 7u) << "a memory stream has nothing to revert";
    EXPECT_EQ(stream_->LockRegion(Size(0), Size(1), LOCK_WRITE), STG_E_INVALIDFUNCTION);
    if (!RunningUnderWine()) {  // Wine unlocks what was never locked
        EXPECT_EQ(stream_->UnlockRegion(Size(0), Size(1), LOCK_WRITE), STG_E_INVALIDFUNCTION);
    }
}

// A zero-byte model is written and read back with no buffer at all.
TEST_F(MemoryStreamTest, EmptyTransfersNeedNoBuffer) {
    Fill(3);
    ULONG count = 99;
    // A count of zero makes the null buffer acceptable; the same pointer with a count of 1 is an
    // error in the next test.
    EXPECT_EQ(stream_->Write(nullptr, 0, &count), S_OK);
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(stream_->Seek(Move(1), STREAM_SEEK_SET, nullptr), S_OK);
    count = 99;
    EXPECT_EQ(stream_->Read(nullptr, 0, &count), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(stream_->Write(nullptr, 0, nullptr), S_OK);
    EXPECT_EQ(stream_->Read(nullptr, 0, nullptr), S_OK);
    // Neither of the empty transfers above may move the position or change the size.
    EXPECT_EQ(Position(), 1u);
    EXPECT_EQ(StreamSize(), 3u);
}

TEST_F(MemoryStreamTest, NullBuffersAndOutputsAreRejected) {
    if (RunningUnderWine()) GTEST_SKIP() << "Wine dereferences these null pointers and crashes";
    ULONG count = 0;
    EXPECT_EQ(stream_->Read(nullptr, 1, &count), STG_E_INVALIDPOINTER);
    EXPECT_EQ(stream_->Write(nullptr, 1, &count), STG_E_INVALIDPOINTER);
    EXPECT_EQ(stream_->Stat(nullptr, STATFLAG_NONAME), STG_E_INVALIDPOINTER);
    EXPECT_EQ(stream_->Clone(nullptr), STG_E_INVALIDPOINTER);
    EXPECT_EQ(StreamSize(), 0u);
}

TEST_F(MemoryStreamTest, NullPointersAreRejected) {
    // These null checks hold under Wine too, so they are kept apart from the test above. The error
    // code depends on the call: CopyTo reports an invalid pointer, QueryInterface and the creation
    // an invalid argument.
    EXPECT_EQ(stream_->CopyTo(nullptr, Size(1), nullptr, nullptr), STG_E_INVALIDPOINTER);
    EXPECT_EQ(stream_->QueryInterface(IID_IStream, nullptr), E_INVALIDARG);
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, nullptr), E_INVALIDARG);
    EXPECT_EQ(StreamSize(), 0u);
}

TEST_F(MemoryStreamTest, ReferenceCountingAndInterfaces) {
    EXPECT_EQ(stream_->AddRef(), 2u);
    EXPECT_EQ(stream_->Release(), 1u);
    for (const IID* iid : {&IID_IUnknown, &IID_ISequentialStream, &IID_IStream}) {
        void* object = nullptr;
        ASSERT_EQ(stream_->QueryInterface(*iid, &object), S_OK);
        // All three interfaces share one address, and the release afterwards brings the count back
        // to the fixture's reference.
        EXPECT_EQ(object, static_cast<void*>(stream_));
        EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 1u);
    }
    const IID other = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    // Non-null beforehand, to show that a refused query clears its output.
    void* object = &object;
    EXPECT_EQ(stream_->QueryInterface(other, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
}

TEST_F(MemoryStreamTest, CloneSharesTheBytesWithItsOwnPosition) {
    Fill(4);
    IStream* clone = nullptr;
    ASSERT_EQ(stream_->Clone(&clone), S_OK);
    // A clone starts at its source's position, here 4, so it has to be rewound to overwrite the
    // first byte.
    ASSERT_EQ(clone->Seek(Move(0), STREAM_SEEK_SET, nullptr), S_OK);
    const BYTE byte = 0x55;
    ASSERT_EQ(clone->Write(&byte, 1, nullptr), S_OK);
    // Checked before ReadAll moves it: the clone's seek and write left this stream's position
    // alone, while the byte it wrote is visible here.
    EXPECT_EQ(Position(), 4u);
    EXPECT_EQ(ReadAll()[0], 0x55);
    // The clone counts its references separately from stream_.
    EXPECT_EQ(clone->Release(), 0u);
}

TEST_F(MemoryStreamTest, CopyToWritesTheRestAndAdvances) {
    Fill(6);
    ASSERT_EQ(stream_->Seek(Move(2), STREAM_SEEK_SET, nullptr), S_OK);
    IStream* target = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &target), S_OK);
    ULARGE_INTEGER read{}, written{};
    // Asking for more than is left is no error: from position 2 only four of the 100 bytes exist,
    // and both counts say so.
    EXPECT_EQ(stream_->CopyTo(target, Size(100), &read, &written), S_OK);
    EXPECT_EQ(read.QuadPart, 4u);
    EXPECT_EQ(written.QuadPart, 4u);
    EXPECT_EQ(Position(), 6u);
    STATSTG stat{};
    ASSERT_EQ(target->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 4u);
    EXPECT_EQ(target->Release(), 0u);
}

}  // namespace
