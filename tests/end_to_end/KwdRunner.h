#pragma once

// Runs the real kwd binary and collects what it printed and its exit code.

#include <cstdint>
#include <string>
#include <vector>

struct KwdRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

KwdRun RunKwd(const std::vector<std::string>& arguments, const std::string& workingFolder = "");

// As RunKwd, with standard output going to the file `standardOutput` (/dev/full, say; `out` is
// then empty) and every file kwd writes held to `fileSizeLimit` bytes when that is not 0, as
// on a disk that fills up: a write past it fails with EFBIG.
KwdRun RunKwdWithOutput(const std::vector<std::string>& arguments, const std::string& standardOutput,
                        uint64_t fileSizeLimit);
