#include "host/Output.h"

#include <cerrno>
#include <cstring>

#include "host/KwdError.h"

namespace Kwd {

namespace {

constexpr const char* kStandardOutput = "standard output";
bool standardOutputFailed = false;

std::string CannotWrite(const std::string& name, int error) {
    return "cannot write " + name + ": " + (error != 0 ? std::strerror(error) : "a write failed");
}

// Flushes `file`; on failure, why: the flush's error, else that of the write that failed before.
bool Flush(std::FILE* file, int* error) {
    const int earlier = std::ferror(file) ? errno : 0;
    errno = 0;
    if (std::fflush(file) == 0 && !std::ferror(file)) {
        return true;
    }
    *error = errno != 0 ? errno : earlier;
    return false;
}

}  // namespace

void FlushOrThrow(std::FILE* file, const std::string& name) {
    int error = 0;
    if (!Flush(file, &error)) {
        if (file == stdout) {
            standardOutputFailed = true;
        }
        throw KwdError(ExitBadInput, CannotWrite(name, error));
    }
}

void CloseOrThrow(std::FILE*& file, const std::string& name) {
    int error = 0;
    std::string why = Flush(file, &error) ? "" : CannotWrite(name, error);
    errno = 0;
    if (std::fclose(file) != 0 && why.empty()) {
        why = CannotWrite(name, errno);
    }
    file = nullptr;
    if (!why.empty()) {
        throw KwdError(ExitBadInput, why);
    }
}

void FlushStandardOutput() { FlushOrThrow(stdout, kStandardOutput); }

bool StandardOutputFailed() { return standardOutputFailed; }

std::string FinishStandardOutput() {
    if (standardOutputFailed) {
        return "";
    }
    std::FILE* out = stdout;
    try {
        CloseOrThrow(out, kStandardOutput);
    } catch (const KwdError& error) {
        standardOutputFailed = true;
        return error.what();
    }
    return "";
}

}  // namespace Kwd
