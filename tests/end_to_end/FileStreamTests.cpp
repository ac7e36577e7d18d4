// kwd's file-backed model stream: the adapter sees a COM stream, the file changes only when
// the host saves what the adapter committed.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "end_to_end/KwdTestFiles.h"
#include "host/FileStream.h"
#include "host/KwdError.h"
#include "host/SafeFile.h"

// The save's flush to disk, seen and failed at will: this definition takes the place of the C
// library's for the whole test program.
namespace {
// Shared by the whole test program, so a test that sets it must clear it again or later saves fail
// too.
bool failFsync = false;
// While empty, nothing is recorded.
std::string fsyncTarget;          // the model whose state is noted at each fsync
std::vector<std::string> fsyncs;  // "<file synced>|<model content then>"
}  // namespace

// Notes which file is being synced and what the model holds at that moment, then either fails with
// EIO or does the real flush. The note is taken first, so a flush made to fail is recorded as
// well.
extern "C" int fsync(int file) {
    char linked[4096] = "";
    const std::string link = "/proc/self/fd/" + std::to_string(file);
    // readlink adds no terminating zero, so the returned length, not the buffer's end, bounds the
    // name used below.
    const ssize_t length = readlink(link.c_str(), linked, sizeof linked - 1);
    if (!fsyncTarget.empty() && length > 0) {
        fsyncs.push_back(std::string(linked, static_cast<size_t>(length)) + "|" + ScratchFolder::Read(fsyncTarget));
    }
    if (failFsync) {
        errno = EIO;
        return -1;
    }
    // Goes straight to the kernel, since calling fsync by name would enter this function again.
    return static_cast<int>(syscall(SYS_fsync, file));
}

namespace {

// Holds the one reference Open hands out.
struct Stream {
    // The destructor releases that reference once, so a Stream must not be copied: both copies
    // would release it.
    explicit Stream(const std::string& path) : stream(Kwd::FileStream::Open(path)) {}
    ~Stream() { stream->Release(); }
    Kwd::FileStream* operator->() const { return stream; }
    Kwd::FileStream* stream;
};

HRESULT WriteAll(Kwd::FileStream* stream, const std::string& bytes) {
    ULONG written = 0;
    return stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
}

LARGE_INTEGER At(long long offset) {
    LARGE_INTEGER position;
    position.QuadPart = offset;
    return position;
}

// What the adapter does to store a model: size, rewind, write, commit.
void StoreModel(Kwd::FileStream* stream, const std::string& model) {
    // The new size is set before writing so that a shorter model leaves no tail of the older one.
    // A failed ASSERT leaves only this helper, and the calling test goes on.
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
    // Written but not committed, so the Save below has nothing new to put in the file.
    ASSERT_EQ(WriteAll(stream.stream, "JUNK"), S_OK);
    stream->Save();
    EXPECT_EQ(ScratchFolder::Read(path), "KWOV-old");

    // Revert drops the pending "JUNK" and brings the content back to what was read from the file.
    ASSERT_EQ(stream->Revert(), S_OK);
    EXPECT_EQ(std::string(stream->Content().begin(), stream->Content().end()), "KWOV-old");
}

TEST_F(FileStreamTest, MissingFileIsAnEmptyStreamAndStaysMissingUntilSomethingIsCommitted) {
    const std::string path = scratch.Path("new.kwov");
    Stream stream(path);
    EXPECT_TRUE(stream->Content().empty());
    // Nothing was committed, so this Save must not create even an empty file.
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
    // One of the six bytes is left after the first read of five, so the call delivers it and
    // answers S_FALSE, which is still a success code.
    EXPECT_EQ(stream->Read(buffer, 5, &read), S_FALSE) << "a short read at the end";
    EXPECT_EQ(read, 1u);
    ULARGE_INTEGER end{};
    EXPECT_EQ(stream->Seek(At(0), STREAM_SEEK_END, &end), S_OK);
    EXPECT_EQ(end.QuadPart, 6u);
    ULARGE_INTEGER kept{};
    EXPECT_EQ(stream->Seek(At(-1), STREAM_SEEK_SET, &kept), STG_E_SEEKERROR);
    EXPECT_EQ(kept.QuadPart, 6u) << "a failed seek reports the position it left alone";
    IStream* same = nullptr;
    // A successful QueryInterface adds a reference, released below; the one held by Stream is
    // separate.
    EXPECT_EQ(stream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&same)), S_OK);
    EXPECT_EQ(same, static_cast<IStream*>(stream.stream));
    same->Release();
}

TEST_F(FileStreamTest, UnwritableTargetFailsTheSaveAndLeavesNoTrace) {
    const std::string path = scratch.Path("no-such-folder/me.kwov");
    // A missing folder does not stop the stream from opening or taking a commit, as both work in
    // memory. The error appears only at Save, which must not create the folder.
    Stream stream(path);
    StoreModel(stream.stream, "KWOV-new");
    EXPECT_THROW(stream->Save(), Kwd::KwdError);
    EXPECT_FALSE(std::filesystem::exists(scratch.Path("no-such-folder")));
}

mode_t ModeOf(const std::string& path) {
    struct stat status {};
    // lstat reports on a link itself where stat would follow it, so S_ISREG on the result is false
    // for a symlink.
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status.st_mode;
}

TEST_F(FileStreamTest, PlantedNamesBesideTheModelAreNeverFollowedNorTouched) {
    const std::string victim = scratch.Write("victim.txt", "not yours");
    const std::string path = scratch.Write("me.kwov", "KWOV-old");
    // A symlink on the first name tried and a file on the second, as someone sharing the folder could plant.
    std::filesystem::create_symlink(victim, Kwd::TemporaryNameFor(path, 0));
    // With attempts 0 and 1 both occupied, the save has to move on to a further name without
    // opening or deleting either.
    const std::string planted = Kwd::TemporaryNameFor(path, 1);
    { std::ofstream(planted) << "planted"; }
    std::filesystem::create_symlink(victim, path + ".tmp");
    Stream stream(path);
    StoreModel(stream.stream, "KWOV-new");
    stream->Save();
    EXPECT_EQ(ScratchFolder::Read(path), "KWOV-new");
    EXPECT_TRUE(S_ISREG(ModeOf(path))) << "the model is a file of its own, not a link";
    EXPECT_EQ(ScratchFolder::Read(victim), "not yours");
    EXPECT_EQ(ScratchFolder::Read(planted), "planted");
    EXPECT_TRUE(std::filesystem::is_symlink(Kwd::TemporaryNameFor(path, 0)));
    EXPECT_TRUE(std::filesystem::is_symlink(path + ".tmp"));
    // The five are victim.txt, me.kwov, the two occupied temporary names and me.kwov.tmp.
    EXPECT_EQ(scratch.Names().size(), 5u) << "nothing of ours left behind";
}

TEST_F(FileStreamTest, AFolderOnTheTemporaryNameStaysAndAnotherNameIsUsed) {
    const std::string path = scratch.Path("me.kwov");
    std::filesystem::create_directory(Kwd::TemporaryNameFor(path, 0));
    std::filesystem::create_directory(path + ".tmp");
    Stream stream(path);
    StoreModel(stream.stream, "KWOV-new");
    stream->Save();
    EXPECT_EQ(ScratchFolder::Read(path), "KWOV-new");
    EXPECT_TRUE(std::filesystem::is_directory(Kwd::TemporaryNameFor(path, 0)));
    EXPECT_TRUE(std::filesystem::is_directory(path + ".tmp"));
}

TEST_F(FileStreamTest, ANewModelIsPrivateAndAReplacedOneKeepsItsMode) {
    const std::string fresh = scratch.Path("new.kwov");
    // Under a mask of 022 a file created with the usual 0666 would come out as 0644, so the 0600
    // expected below can only come from the save itself.
    const mode_t mask = umask(022);
    {
        Stream stream(fresh);
        StoreModel(stream.stream, "KWOV-new");
        stream->Save();
    }
    EXPECT_EQ(ModeOf(fresh) & 0777, 0600u);

    const std::string shared = scratch.Write("shared.kwov", "KWOV-old");
    // chmod ignores the umask, so the old file has exactly 0640 and the save has to carry that
    // over to its replacement.
    ASSERT_EQ(chmod(shared.c_str(), 0640), 0);
    {
        Stream stream(shared);
        StoreModel(stream.stream, "KWOV-new");
        stream->Save();
    }
    // The umask belongs to the process, so it is put back for the tests that follow.
    umask(mask);
    EXPECT_EQ(ModeOf(shared) & 0777, 0640u);
    EXPECT_EQ(ScratchFolder::Read(shared), "KWOV-new");
}

// A disk that fills up half way: the file size limit makes the write fail as ENOSPC would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with
        // an error, so it has to be ignored before the limit drops.
        previous = signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        // Only the soft limit is lowered. An unprivileged process could not raise the hard one
        // again in the destructor.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        // The limit is lifted before the signal's old handling returns, the reverse of the
        // constructor's order.
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, previous);
    }

private:
    rlimit saved{};
    void (*previous)(int) = nullptr;
};

TEST_F(FileStreamTest, AFullDiskFailsTheSaveAndKeepsTheOldModel) {
    const std::string path = scratch.Write("me.kwov", "KWOV-old");
    Stream stream(path);
    // The model is 4 + 65536 bytes, far over the 4096 allowed below. Storing it still succeeds
    // because it stays in memory until Save.
    StoreModel(stream.stream, "KWOV" + std::string(64 * 1024, 'x'));
    {
        // The limit covers every file this process writes, so its scope holds nothing but the
        // save.
        const FileSizeLimit full(4096);
        EXPECT_THROW(stream->Save(), Kwd::KwdError);
    }
    EXPECT_EQ(ScratchFolder::Read(path), "KWOV-old");
    EXPECT_EQ(scratch.Names(), std::vector<std::string>{"me.kwov"}) << "the half-written temporary file is gone";
}

// The bytes must be on disk before the rename puts them in the model's place, or a power loss
// right after could leave an empty model; a flush that fails is a failed save.
TEST_F(FileStreamTest, TheTemporaryIsFlushedBeforeTheRenameAndAFailedFlushKeepsTheOldModel) {
    const std::string path = scratch.Write("me.kwov", "KWOV-old");
    fsyncTarget = path;
    fsyncs.clear();
    {
        Stream stream(path);
        StoreModel(stream.stream, "KWOV-new");
        stream->Save();
    }
    // Only the first flush is examined. It must read like "<folder>/.me.kwov.<...>.tmp|KWOV-old":
    // the temporary file is synced while the model still has its old content. With the rename
    // first, the part after the bar would be "KWOV-new".
    ASSERT_FALSE(fsyncs.empty());
    const std::string first = fsyncs.front();
    EXPECT_NE(first.find("/.me.kwov."), std::string::npos) << first;
    EXPECT_NE(first.find(".tmp|"), std::string::npos) << first;
    EXPECT_EQ(first.substr(first.find('|') + 1), "KWOV-old") << "flushed before the rename";

    failFsync = true;
    {
        Stream stream(path);
        StoreModel(stream.stream, "KWOV-newer");
        EXPECT_THROW(stream->Save(), Kwd::KwdError);
    }
    // EXPECT_THROW does not leave the test, so this reset is reached even if the expectation
    // fails.
    failFsync = false;
    fsyncTarget.clear();
    // The content is that of the first save in this test; the failed one must not have replaced
    // it.
    EXPECT_EQ(ScratchFolder::Read(path), "KWOV-new");
    EXPECT_EQ(scratch.Names(), std::vector<std::string>{"me.kwov"}) << "the unflushed temporary file is gone";
}

// A process id that no longer runs: a child that has ended and been reaped.
pid_t GoneProcess() {
    const pid_t child = fork();
    if (child == 0) {
        // _exit skips the exit handlers and buffered output the child inherited from the test
        // program.
        _exit(0);
    }
    // Until it is reaped, an ended child still holds its process id and would look like a running
    // one.
    waitpid(child, nullptr, 0);
    return child;
}

// A save killed before its rename leaves its temporary file, a copy of a voice template. The
// next save of the same model removes those of processes that are gone, and nothing else.
TEST_F(FileStreamTest, TheNextSaveRemovesTemporariesWhoseWriterIsGone) {
    const std::string path = scratch.Write("me.kwov", "KWOV-old");
    const std::string gone = std::to_string(GoneProcess());
    // Temporary names have the form ".<model>.<process id>-<number>.tmp". Numbers 0 and 17 show
    // that removal does not depend on which attempt the dead writer had reached.
    const std::string abandoned = scratch.Write(".me.kwov." + gone + "-0.tmp", "KWOV-voice");
    const std::string abandonedLater = scratch.Write(".me.kwov." + gone + "-17.tmp", "KWOV-vo");
    // Each of these misses one condition for removal: the process still runs (the parent of this
    // test), the model is another, the leading dot is absent, the number is not a number, or it is
    // lacking altogether.
    const std::vector<std::string> kept = {
        scratch.Write(".me.kwov." + std::to_string(getppid()) + "-0.tmp", "a running writer's"),
        scratch.Write(".other.kwov." + gone + "-0.tmp", "another model's"),
        scratch.Write("me.kwov." + gone + "-0.tmp", "not a temporary name of ours"),
        scratch.Write(".me.kwov." + gone + "-x.tmp", "not a temporary name of ours"),
        scratch.Write(".me.kwov." + gone + ".tmp", "not a temporary name of ours"),
    };
    // This name and the folder's below match the pattern and a dead process, yet both must stay
    // because they are not regular files.
    const std::string link = scratch.Path(".me.kwov." + gone + "-1.tmp");
    std::filesystem::create_symlink(path, link);
    const std::string folder = scratch.Path(".me.kwov." + gone + "-2.tmp");
    std::filesystem::create_directory(folder);

    Stream stream(path);
    StoreModel(stream.stream, "KWOV-new");
    stream->Save();
    EXPECT_EQ(ScratchFolder::Read(path), "KWOV-new");
    EXPECT_FALSE(std::filesystem::exists(abandoned));
    EXPECT_FALSE(std::filesystem::exists(abandonedLater));
    for (const std::string& file : kept) {
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// Saves killed at random points, as a power cut or a kill -9 would: the model is always the old
// one or a whole new one, and after one more save no temporary file of it is left.
TEST_F(FileStreamTest, SavesKilledAtRandomPointsLeaveAWholeModelAndNoTemporaryAfterTheNextSave) {
    // The three models differ in letter, and `second` also in length, so a mixed or truncated file
    // equals none of them.
    const std::string old = "KWOV" + std::string(256 * 1024, 'o');
    const std::string first = "KWOV" + std::string(256 * 1024, 'a');
    const std::string second = "KWOV" + std::string(200 * 1024, 'b');
    const std::string path = scratch.Write("me.kwov", old);
    // The fixed seed repeats the same delays on each run, though where a kill lands in a save
    // still depends on scheduling.
    std::mt19937 random(24);
    // In microseconds, so a child lives for up to about 4 ms before it is killed.
    std::uniform_int_distribution<int> delay(0, 4000);
    size_t leftBehind = 0;
    // The loop variable hides the function kill, which is why the call below is written with a
    // leading ::.
    for (int kill = 0; kill < 40; ++kill) {
        const pid_t child = fork();
        if (child == 0) {
            // The child saves without end, alternating the two models. An exception must not
            // escape into the copy of the test runner it inherited, so it is swallowed and the
            // child exits at once.
            try {
                for (unsigned i = 0;; ++i) {
                    const std::string& model = i % 2 == 0 ? first : second;
                    Kwd::ReplaceFileSafely(
                        path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(model.data()), model.size()));
                }
            } catch (...) {
            }
            _exit(1);
        }
        usleep(static_cast<useconds_t>(delay(random)));
        ::kill(child, SIGKILL);
        // After this the child can no longer change the file, and its process id counts as gone
        // when a later save looks for abandoned temporaries.
        waitpid(child, nullptr, 0);
        const std::string now = ScratchFolder::Read(path);
        EXPECT_TRUE(now == old || now == first || now == second) << "a model of " << now.size() << " bytes";
        // One name is the model itself; the rest are temporaries. The maximum is only printed,
        // since how many kills land in the middle of a save varies.
        leftBehind = std::max(leftBehind, scratch.Names().size() - 1);
    }
    std::cout << "[          ] at most " << leftBehind << " temporary file(s) left by killed saves\n";
    // This save runs undisturbed in the parent, when all the children are dead, so it has to clear
    // whatever they left and end with the model alone in the folder.
    Kwd::ReplaceFileSafely(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(old.data()), old.size()));
    EXPECT_EQ(ScratchFolder::Read(path), old);
    EXPECT_EQ(scratch.Names(), std::vector<std::string>{"me.kwov"});
}

}  // namespace
