#pragma once

// 16 kHz mono WAV to 16-bit samples, for the command-line tools only (the engine reads no files).

#include <cstdint>
#include <string>
#include <vector>

namespace Kwov::Tools {

// False with a message in error when the file cannot be read or is not 16 kHz mono.
bool ReadWav16kMono(const std::string& path, std::vector<int16_t>& samples, std::string& error);

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes);

}  // namespace Kwov::Tools
