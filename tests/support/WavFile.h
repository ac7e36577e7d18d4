#pragma once

#include <filesystem>
#include <vector>

// Samples of a 16 kHz mono WAV file (16-bit integer or 32-bit float PCM) as floats in [-1, 1).
// Anything else throws: a test must not run on audio it misread.
std::vector<float> ReadWav(const std::filesystem::path& path);
