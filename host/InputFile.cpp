#include "host/InputFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/KwdError.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace Kwd {

void InputFileCloser::operator()(std::FILE* file) const {
    // Standard input belongs to the process, so the owning pointer must let go of it without
    // closing it.
    if (file != stdin) {
        std::fclose(file);
    }
}

bool IsStandardInput(const std::string& path) { return path == "-"; }

std::string InputName(const std::string& path) { return IsStandardInput(path) ? "standard input" : path; }

void CheckInputExists(const std::string& path) {
    if (IsStandardInput(path)) {
        return;
    }
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        throw KwdError(ExitBadInput, path + " is a folder, not an audio file");
    }
    const bool file = std::filesystem::is_regular_file(path, error);
    if (!file && !std::filesystem::is_fifo(path, error) && !std::filesystem::is_character_file(path, error)) {
        throw KwdError(ExitBadInput, "no such audio file: " + path);
    }
    // A pipe is not opened here: opening it waits for its writer, and closing it would end the writer.
    if (file) {
        std::FILE* probe = std::fopen(path.c_str(), "rb");
        if (probe == nullptr) {
            throw KwdError(ExitBadInput, "cannot read " + path + ": " + std::strerror(errno));
        }
        std::fclose(probe);
    }
}

InputFile OpenInputFile(const std::string& path) {
    if (IsStandardInput(path)) {
#if defined(_WIN32)
        // In text mode Windows would turn CR LF pairs into LF and stop at a Ctrl-Z byte,
        // corrupting binary audio.
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        return InputFile(stdin);
    }
    InputFile file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        throw KwdError(ExitBadInput, "cannot read " + path);
    }
    return file;
}

size_t ReadUpTo(std::FILE* file, uint8_t* into, size_t count) {
    size_t got = 0;
    while (got < count) {
        const size_t read = std::fread(into + got, 1, count - got, file);
        // Zero means the end or a read error; either way the caller sees just a short count.
        if (read == 0) {
            break;
        }
        got += read;
    }
    return got;
}

}  // namespace Kwd
