#pragma once

// What tells a user model file from any other: it begins "KWOV", the engine package's magic, as
// the adapter also checks before it arms a stream's model. kwd asks before it writes over a file:
// enroll must not turn a recording into a model, nor record a model into a recording.

#include <cstdint>
#include <span>
#include <string>

namespace Kwd {

bool IsUserModel(std::span<const uint8_t> bytes);

// The same rule on the first bytes of the file at `path`; false when there is none to read.
bool IsUserModelFile(const std::string& path);

}  // namespace Kwd
