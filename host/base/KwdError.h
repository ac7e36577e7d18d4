#pragma once

// A failure kwd reports in one line and ends on, with the exit code that says what kind it was.

#include <stdexcept>
#include <string>

namespace Kwd {

enum ExitCode : int {
    ExitSuccess = 0,
    ExitNegative = 1,     // the operation ran, the answer is no (key phrase not detected)
    ExitUsage = 2,        // unknown subcommand or option, missing or surplus argument
    ExitBadInput = 3,     // missing or non-audio file, unreadable configuration, damaged model file
    ExitAdapter = 4,      // an adapter operation failed
    ExitEnvironment = 5,  // the adapter library could not be loaded
};

class KwdError : public std::runtime_error {
public:
    KwdError(ExitCode code, const std::string& message) : std::runtime_error(message), exitCode(code) {}
    ExitCode exitCode;
};

}  // namespace Kwd
