#pragma once

// Runs the real kwd binary and collects what it printed and its exit code.

#include <string>
#include <vector>

struct KwdRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

KwdRun RunKwd(const std::vector<std::string>& arguments, const std::string& workingFolder = "");
