#pragma once

// Audio as the adapter wants it: mono 32-bit float samples at 16 kHz, read in blocks so that
// memory does not grow with the input. With libsndfile (Linux): WAV, FLAC, Ogg and the other
// formats it reads, from a file or from standard input ("-"), resampled with libsamplerate.
// Without it (the Windows build): WAV, 16-bit PCM or 32-bit float, resampled the same way (a
// build without libsamplerate takes 16 kHz only).
// Raw samples (--raw) are read by both. Any channel count up to kMostChannels is mixed to mono.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/EngineSample.h"
#include "host/audio/Resampler.h"
#include "host/files/InputFile.h"

namespace Kwd {

constexpr int kSampleRate = static_cast<int>(KovraFormats::kEngineSampleRate);
// What kwd accepts before it allocates anything for an input: a header outside these is refused.
constexpr int kLowestRate = 8000;
constexpr int kHighestRate = 384000;
constexpr int kMostChannels = 64;
// A recording that verify or enroll holds whole; streams (detect, listen) have no limit.
constexpr double kLongestRecordingSeconds = 300.0;

struct Audio {
    std::vector<float> samples;  // mono, 16 kHz
    int sourceRate = kSampleRate;
    int sourceChannels = 1;
    double Seconds() const { return static_cast<double>(samples.size()) / kSampleRate; }
};

// Headerless input (--raw --rate R --format s16|f32): little-endian interleaved samples.
struct RawFormat {
    enum class Sample { S16, F32 };
    int rate = kSampleRate;
    Sample sample = Sample::S16;
    int channels = 1;
};

// Interleaved frames as an input holds them, at its own rate and channel count.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    // Up to `frames` frames into `out` (frames * Channels() floats); fewer only at the end.
    virtual size_t ReadFrames(float* out, size_t frames) = 0;
    virtual int Rate() const = 0;
    virtual int Channels() const = 0;
    // The frames a file declares, when it does (0 for a stream of unknown length).
    virtual uint64_t DeclaredFrames() const { return 0; }
};

// 16 kHz mono blocks from a source: channels mixed, then resampled block by block.
class AudioStream {
public:
    // Checks the source's format against the bounds; throws KwdError(ExitBadInput) naming `name`.
    AudioStream(std::string name, std::unique_ptr<FrameSource> source);
    ~AudioStream();
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    // The next block (replacing `block`'s content); false once the input has ended.
    bool Next(std::vector<float>& block);

    const std::string& Name() const { return name; }
    int SourceRate() const { return source->Rate(); }
    int SourceChannels() const { return source->Channels(); }
    // 16 kHz samples the input declares, 0 when unknown (for the progress bar only).
    uint64_t ExpectedSamples() const;

    // 10 ms at 16 kHz: a hit in a live stream (standard input, a device) waits for no more audio.
    static constexpr size_t kBlockFrames = 160;

private:
    std::string name;
    std::unique_ptr<FrameSource> source;
    std::unique_ptr<Resampler> resampler;
    std::vector<float> interleaved;
    std::vector<float> mono;
    bool ended = false;
};

// Throws KwdError(ExitBadInput) when a header claims a rate or channel count outside the bounds.
void CheckAudioFormat(const std::string& name, int channels, int rate);

// Opens a file, or standard input for "-"; raw samples when `raw` is given. Throws
// KwdError(ExitBadInput) with one line when the input is missing, is not audio or is out of bounds.
std::unique_ptr<AudioStream> OpenAudio(const std::string& path, const std::optional<RawFormat>& raw = std::nullopt);

// A whole recording, at most kLongestRecordingSeconds long; refused when it holds no samples.
Audio ReadAudioFile(const std::string& path, const std::optional<RawFormat>& raw = std::nullopt);

// Samples already in memory, through the same mixing and resampling.
Audio ToAdapterFormat(const std::string& path, std::vector<float> interleaved, int channels, int rate);

// Headerless input, read alike by both builds until the file ends.
std::unique_ptr<AudioStream> OpenRawAudio(const std::string& path, const RawFormat& format);

}  // namespace Kwd
