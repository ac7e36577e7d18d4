/*
 * Replaces a file so that a failure leaves the old contents in place. The new bytes go to a
 * temporary file in the same folder, are flushed to the disk, and only then take over the target's
 * name by a rename. Every failure before that removes the temporary file and throws with the
 * reason. The temporary's name carries the process id, so that after a successful replacement
 * RemoveAbandonedTemporaries can find and delete what ended processes left behind. Windows and
 * POSIX have their own versions of the steps.
 */
#include "host/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "host/KwdError.h"

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Kwd {

namespace {

int ProcessId() {
#if defined(_WIN32)
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

// The path is the target's, not the temporary's, since that is the name the user knows.
[[noreturn]] void Fail(const std::string& path, const std::string& why) {
    throw KwdError(ExitBadInput, "cannot write " + path + ": " + why);
}

#if defined(_WIN32)

// Must be called before another system call replaces the error code. The system's text ends in a
// full stop and a line break, which are cut so that it fits into a one-line message; without any
// text, code 5 reads "error 5".
std::string LastError() {
    const DWORD code = GetLastError();
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text,
                   nullptr);
    std::string message(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(code) : message;
}

#else

// Reads errno, so it has to be called before any clean-up that could change it.
std::string LastError() { return std::strerror(errno); }

// One write may take only part of the bytes, so it is repeated from where the last one ended. A
// call interrupted by a signal is tried again. On false, errno holds the reason.
bool WriteAll(int file, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(file, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                // A write of zero bytes sets no errno, and the caller would otherwise report a
                // stale one.
                errno = ENOSPC;
            }
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

// The rename is durable only once the folder's entry is on disk too.
void SyncFolder(const std::filesystem::path& folder) {
    // An empty folder stands for the current one. Failures are ignored here: the file already has
    // its new name by then.
    const int handle = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0) {
        fsync(handle);
        close(handle);
    }
}

#endif

// Whether the process that named a temporary file still runs. A process that cannot be asked
// (another user's) counts as running: its file is left alone.
bool ProcessRuns(unsigned long process) {
#if defined(_WIN32)
    HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(process));
    if (handle == nullptr) {
        // OpenProcess gives this error for an id that no process has; any other, such as denied
        // access, counts as running.
        return GetLastError() != ERROR_INVALID_PARAMETER;
    }
    DWORD code = 0;
    const bool running = !GetExitCodeProcess(handle, &code) || code == STILL_ACTIVE;
    CloseHandle(handle);
    return running;
#else
    // Signal 0 delivers nothing and only tests whether the process exists. Only ESRCH says that it
    // does not.
    return kill(static_cast<pid_t>(process), 0) == 0 || errno != ESRCH;
#endif
}

// The process of a temporary name ".<name>.<process>-<attempt>.tmp" of `target`, if it is one.
std::optional<unsigned long> ProcessOfTemporary(const std::string& entry, const std::string& target) {
    const std::string prefix = "." + target + ".";
    const std::string suffix = ".tmp";
    // For the target "voice.bin", ".voice.bin.4321-0.tmp" leaves the middle "4321-0" and gives
    // 4321. The length must exceed prefix and suffix together, so the middle is never empty.
    if (entry.size() <= prefix.size() + suffix.size() || entry.compare(0, prefix.size(), prefix) != 0 ||
        entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return std::nullopt;
    }
    const std::string middle = entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size());
    const size_t dash = middle.find('-');
    const auto digits = [](const std::string& text) {
        return !text.empty() && text.size() <= 10 &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Both sides of the first dash must be digits only, so "4321-0-1" is refused. This strictness
    // matters because a match may lead to deletion.
    if (dash == std::string::npos || !digits(middle.substr(0, dash)) || !digits(middle.substr(dash + 1))) {
        return std::nullopt;
    }
    return std::stoul(middle.substr(0, dash));
}

}  // namespace

// A best-effort sweep: an error ends the search or skips a file, but is not reported, as the
// target has been written by then.
void RemoveAbandonedTemporaries(const std::string& path) {
    const std::filesystem::path target(path);
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    const std::string name = target.filename().string();
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::optional<unsigned long> process = ProcessOfTemporary(entry->path().filename().string(), name);
        // Files of this very process are kept, for it may still be using them; files of running
        // processes are kept for the same reason.
        if (!process || *process == static_cast<unsigned long>(ProcessId()) || ProcessRuns(*process)) {
            continue;
        }
        std::error_code ignored;
        // symlink_status looks at the entry itself and not at what a link points to, so links and
        // folders are left alone.
        if (std::filesystem::symlink_status(entry->path(), ignored).type() == std::filesystem::file_type::regular) {
            std::filesystem::remove(entry->path(), ignored);
        }
    }
}

// Process 4321 and attempt 0 turn "voice.bin" into ".voice.bin.4321-0.tmp" in the same folder,
// which keeps the later rename within one file system. ProcessOfTemporary parses this form, so the
// two must change together.
std::string TemporaryNameFor(const std::string& path, unsigned attempt) {
    const std::filesystem::path target(path);
    std::string name(".");
    name.append(target.filename().string()).append(".").append(std::to_string(ProcessId()));
    name.append("-").append(std::to_string(attempt)).append(".tmp");
    return (target.parent_path() / name).string();
}

#if defined(_WIN32)

void ReplaceFileSafely(const std::string& path, std::span<const uint8_t> bytes) {
    std::string temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < kTemporaryNameAttempts && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = TemporaryNameFor(path, attempt);
        // CREATE_NEW fails on any existing name, links included: nothing planted is ever opened.
        file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only a name already in use leads to another attempt; any other error would recur with
        // the next name too.
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
            GetLastError() != ERROR_ALREADY_EXISTS) {
            Fail(path, LastError());
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        Fail(path, "no free temporary name beside it");
    }
    size_t done = 0;
    bool written = true;
    while (written && done < bytes.size()) {
        // WriteFile takes a 32-bit count, so large contents go out in chunks of at most 1 GiB.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD wrote = 0;
        written = WriteFile(file, bytes.data() + done, chunk, &wrote, nullptr) && wrote > 0;
        done += wrote;
    }
    // Each error is fetched at once, before CloseHandle or DeleteFileA can overwrite it.
    const std::string writeError = written ? "" : LastError();
    const bool flushed = written && FlushFileBuffers(file);
    const std::string flushError = written && !flushed ? LastError() : "";
    // The file was opened without sharing, so it must be closed before it can be deleted or moved.
    CloseHandle(file);
    if (!flushed) {
        DeleteFileA(temporary.c_str());
        Fail(path, written ? flushError : writeError);
    }
    if (!MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const std::string error = LastError();
        DeleteFileA(temporary.c_str());
        Fail(path, error);
    }
    RemoveAbandonedTemporaries(path);
}

#else

void ReplaceFileSafely(const std::string& path, std::span<const uint8_t> bytes) {
    // A replaced file keeps its mode; a new one is its owner's alone (a voice template is personal).
    mode_t mode = S_IRUSR | S_IWUSR;
    struct stat existing {};
    if (stat(path.c_str(), &existing) == 0) {
        // A rename would put an ordinary file in the place of a device or pipe, so such targets
        // are refused.
        if (!S_ISREG(existing.st_mode)) {
            Fail(path, "it is not a regular file");
        }
        // The mask drops the file type and keeps the permission and special bits: 0100644 becomes
        // 0644.
        mode = existing.st_mode & 07777;
    }
    std::string temporary;
    int file = -1;
    for (unsigned attempt = 0; attempt < kTemporaryNameAttempts && file < 0; ++attempt) {
        temporary = TemporaryNameFor(path, attempt);
        // O_EXCL with O_CREAT never follows a symlink and never opens an existing file.
        file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (file < 0 && errno != EEXIST) {
            Fail(path, LastError());
        }
    }
    if (file < 0) {
        Fail(path, "no free temporary name beside it");
    }
    // For use while the descriptor is open. The reason is passed in as finished text, so close and
    // unlink cannot change it, and Fail throws, so control does not come back.
    const auto abandon = [&](const std::string& why) {
        close(file);
        unlink(temporary.c_str());
        Fail(path, why);
    };
    // Set explicitly because the mode given to open is reduced by the umask, and done before any
    // contents are written.
    if (fchmod(file, mode) != 0) {
        abandon(LastError());
    }
    // The data must be on disk before the rename; otherwise a crash could leave the target's name
    // on an incomplete file.
    if (!WriteAll(file, bytes) || fsync(file) != 0) {
        abandon(LastError());
    }
    // A failed close is handled without abandon, which would close the descriptor a second time.
    if (close(file) != 0) {
        const std::string error = LastError();
        unlink(temporary.c_str());
        Fail(path, error);
    }
    // The rename is atomic: another process opening the path finds either the old file or the
    // complete new one.
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string error = LastError();
        unlink(temporary.c_str());
        Fail(path, error);
    }
    SyncFolder(std::filesystem::path(path).parent_path());
    RemoveAbandonedTemporaries(path);
}

#endif

}  // namespace Kwd
