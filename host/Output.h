#pragma once

// kwd never loses output silently: every flush and close of standard output and of the files it
// writes (--scores) is checked, and a failure (a full disk, /dev/full) ends the run with one line
// "kwd: cannot write <what>: <why>" and the exit code of bad input.

#include <cstdio>
#include <string>

namespace Kwd {

// Flushes `file` and throws KwdError(ExitBadInput) when it or any earlier write to it failed.
void FlushOrThrow(std::FILE* file, const std::string& name);
// The same for the end of the file; `file` is closed (and set to null) whatever the outcome.
void CloseOrThrow(std::FILE*& file, const std::string& name);
// FlushOrThrow for standard output.
void FlushStandardOutput();

// Whether standard output has failed and been reported: nothing more is printed to it then.
bool StandardOutputFailed();
// The last check of standard output before kwd ends: flushes and closes it. Empty on success,
// else the line's text ("cannot write standard output: No space left on device"); empty too
// when that failure was reported already.
std::string FinishStandardOutput();

}  // namespace Kwd
