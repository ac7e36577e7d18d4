#include "configuration/RegularFile.h"

#include <algorithm>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#if defined(_WIN32)

RegularFile::RegularFile(const std::string& path) {
    // A folder is refused by CreateFile itself; a pipe, console or port by its file type.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    LARGE_INTEGER size{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size) || size.QuadPart < 0) {
        CloseHandle(file);
        return;
    }
    handle = reinterpret_cast<intptr_t>(file);
    length = static_cast<uint64_t>(size.QuadPart);
    open = true;
}

RegularFile::~RegularFile() {
    if (open) {
        CloseHandle(reinterpret_cast<HANDLE>(handle));
    }
}

bool RegularFile::ReadExactly(uint8_t* buffer, size_t count) {
    const HANDLE file = reinterpret_cast<HANDLE>(handle);
    size_t done = 0;
    while (done < count) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 30));
        DWORD read = 0;
        if (!ReadFile(file, buffer + done, chunk, &read, nullptr) || read == 0) {
            return false;
        }
        done += read;
    }
    return true;
}

#else

RegularFile::RegularFile(const std::string& windowsPath) {
    std::string path = windowsPath;
    std::replace(path.begin(), path.end(), '\\', '/');
    // Looked at before opening, so that no device is ever opened; checked again on the open file,
    // which may have been swapped meanwhile. O_NONBLOCK makes opening a FIFO return at once.
    struct stat named {};
    if (stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) {
        return;
    }
    const int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0) {
        return;
    }
    struct stat opened {};
    if (fstat(file, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_size < 0) {
        close(file);
        return;
    }
    handle = file;
    length = static_cast<uint64_t>(opened.st_size);
    open = true;
}

RegularFile::~RegularFile() {
    if (open) {
        close(static_cast<int>(handle));
    }
}

bool RegularFile::ReadExactly(uint8_t* buffer, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t got = read(static_cast<int>(handle), buffer + done, count - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

#endif
