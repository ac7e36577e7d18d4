// kwd's file-backed model stream: the adapter sees a COM stream, the file changes only when
// the host saves what the adapter committed.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "end_to_end/KwdTestFiles.h"
#include "host/FileStream.h"
#include "host/KwdError.h"

namespace {

// Holds the one reference Open hands out.
struct Stream {
    explicit Stream(const std::string& path) : stream(kwd::FileStream::Open(path)) {}
    ~Stream() { stream->Release(); }
    kwd::FileStream* operator->() const { return stream; }
    kwd::FileStream* stream;
};

HRESULT WriteAll(kwd::FileStream* stream, const std::string& bytes) {
    ULONG written = 0;
    return stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
}

LARGE_INTEGER At(long long offset) {
    LARGE_INTEGER position;
    position.QuadPart = offset;
    return position;
}

// What the adapter does to store a model: size, rewind, write, commit.
void StoreModel(kwd::FileStream* stream, const std::string& model) {
    ULARGE_INTEGER size;
    size.QuadPart = model.size();
    ASSERT_EQ(stream->SetSize(size), S_OK);
    ASSERT_EQ(stream->Seek(At(0), STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(WriteAll(stream, model), S_OK);
    ASSERT_EQ(stream->Commit(STGC_OVERWRITE), S_OK);
}

class FileStreamTest : public ::testing::Test {
protected:
    ScratchFolder scratch;
};

TEST_F(FileStreamTest, CommittedModelReplacesALongerFileExactly) {
    const std::string path = scratch.Write("me.kwov", "KWOV-an-older-and-longer-model");
    Stream stream(path);
    StoreModel(stream.stream, "KWOV-new");
    EXPECT_EQ(ScratchFolder::Read(path), "KWOV-an-older-and-longer-model") << "nothing reaches the file before Save";
    stream->Save();
    EXPECT_EQ(ScratchFolder::Read(path), "KWOV-new");
    EXPECT_EQ(scratch.Names(), std::vector<std::string>{"me.kwov"}) << "no temporary file left";
}

TEST_F(FileStreamTest, UncommittedOrRevertedWritesAreNeverSaved) {
    const std::string path = scratch.Write("me.kwov", "KWOV-old");
    Stream stream(path);
    ASSERT_EQ(stream->Seek(At(0), STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(WriteAll(stream.stream, "JUNK"), S_OK);
    stream->Save();
    EXPECT_EQ(ScratchFolder::Read(path), "KWOV-old");

    ASSERT_EQ(stream->Revert(), S_OK);
    EXPECT_EQ(std::string(stream->Content().begin(), stream->Content().end()), "KWOV-old");
}

TEST_F(FileStreamTest, MissingFileIsAnEmptyStreamAndStaysMissingUntilSomethingIsCommitted) {
    const std::string path = scratch.Path("new.kwov");
    Stream stream(path);
    EXPECT_TRUE(stream->Content().empty());
    stream->Save();
    EXPECT_FALSE(std::filesystem::exists(path));
    StoreModel(stream.stream, "KWOV");
    stream->Save();
    EXPECT_EQ(ScratchFolder::Read(path), "KWOV");
}

TEST_F(FileStreamTest, ReadsLikeACOMStream) {
    Stream stream(scratch.Write("me.kwov", "KWOVab"));
    char buffer[8] = {};
    ULONG read = 0;
    EXPECT_EQ(stream->Read(buffer, 5, &read), S_OK);
    EXPECT_EQ(read, 5u);
    EXPECT_EQ(stream->Read(buffer, 5, &read), S_FALSE) << "a short read at the end";
    EXPECT_EQ(read, 1u);
    ULARGE_INTEGER end{};
    EXPECT_EQ(stream->Seek(At(0), STREAM_SEEK_END, &end), S_OK);
    EXPECT_EQ(end.QuadPart, 6u);
    ULARGE_INTEGER kept{};
    EXPECT_EQ(stream->Seek(At(-1), STREAM_SEEK_SET, &kept), STG_E_SEEKERROR);
    EXPECT_EQ(kept.QuadPart, 6u) << "a failed seek reports the position it left alone";
    IStream* same = nullptr;
    EXPECT_EQ(stream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&same)), S_OK);
    EXPECT_EQ(same, static_cast<IStream*>(stream.stream));
    same->Release();
}

TEST_F(FileStreamTest, UnwritableTargetFailsTheSaveAndLeavesNoTrace) {
    const std::string path = scratch.Path("no-such-folder/me.kwov");
    Stream stream(path);
    StoreModel(stream.stream, "KWOV-new");
    EXPECT_THROW(stream->Save(), kwd::KwdError);
    EXPECT_FALSE(std::filesystem::exists(scratch.Path("no-such-folder")));
}

}  // namespace
