#pragma once

// The file an audio reader reads from: a path, or standard input for "-". Both readers (libsndfile
// and the plain WAV one) and the headerless reader open, name and read it the same way.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace Kwd {

// Closes the file, unless it is standard input.
struct InputFileCloser {
    void operator()(std::FILE* file) const;
};
using InputFile = std::unique_ptr<std::FILE, InputFileCloser>;

bool IsStandardInput(const std::string& path);
// How messages name the input: the path, or "standard input".
std::string InputName(const std::string& path);

// Throws KwdError(ExitBadInput) with the cause unless the path is "-" or names a file kwd may read,
// a pipe or a device: "no such audio file: PATH", "PATH is a folder, not an audio file", "cannot
// read PATH: Permission denied".
void CheckInputExists(const std::string& path);
// Opens the input, checked as above first, for reading bytes (standard input too, on Windows);
// throws KwdError(ExitBadInput, "cannot read PATH") when it cannot be opened.
InputFile OpenInputFile(const std::string& path);

// Reads until `count` bytes have come or the input ended; returns how many came.
size_t ReadUpTo(std::FILE* file, uint8_t* into, size_t count);

}  // namespace Kwd
