#pragma once

// Audio files as the adapter wants them: mono 32-bit float samples at 16 kHz.
// With libsndfile (Linux): WAV, FLAC, Ogg and the other formats it reads, any channel count
// (mixed to mono), any rate (resampled with libsamplerate). Without it (the Windows build):
// WAV only, 16-bit PCM or 32-bit float, already at 16 kHz.

#include <string>
#include <vector>

namespace kwd {

constexpr int kSampleRate = 16000;

struct Audio {
    std::vector<float> samples;  // mono, 16 kHz
    int sourceRate = kSampleRate;
    int sourceChannels = 1;
    double Seconds() const { return static_cast<double>(samples.size()) / kSampleRate; }
};

// Throws KwdError(ExitBadInput) with a one-line message when the file is missing, is not audio
// or holds no samples.
Audio ReadAudioFile(const std::string& path);

// Both readers end here: channels mixed, then resampled when the rate is not 16 kHz.
Audio ToAdapterFormat(const std::string& path, std::vector<float> interleaved, int channels, int rate);

}  // namespace kwd
