#include <algorithm>
#include <cmath>

#include "host/audio/AudioInput.h"
#include "host/audio/Resampler.h"
#include "host/base/KwdError.h"

namespace Kwd {

void CheckAudioFormat(const std::string& name, int channels, int rate) {
    if (rate < kLowestRate || rate > kHighestRate) {
        throw KwdError(ExitBadInput, name + " claims a sample rate of " + std::to_string(rate) + " Hz; kwd takes " +
                                         std::to_string(kLowestRate) + " to " + std::to_string(kHighestRate) + " Hz");
    }
    if (channels < 1 || channels > kMostChannels) {
        throw KwdError(ExitBadInput, name + " claims " + std::to_string(channels) + " channels; kwd takes 1 to " +
                                         std::to_string(kMostChannels));
    }
}

AudioStream::AudioStream(std::string name, std::unique_ptr<FrameSource> given)
    : name(std::move(name)), source(std::move(given)) {
    CheckAudioFormat(this->name, source->Channels(), source->Rate());
    if (source->Rate() != kSampleRate) {
        resampler = std::make_unique<Resampler>(this->name, source->Rate());
    }
    interleaved.resize(kBlockFrames * static_cast<size_t>(source->Channels()));
}

AudioStream::~AudioStream() = default;

uint64_t AudioStream::ExpectedSamples() const {
    return static_cast<uint64_t>(static_cast<double>(source->DeclaredFrames()) * kSampleRate / source->Rate());
}

bool AudioStream::Next(std::vector<float>& block) {
    block.clear();
    while (!ended && block.empty()) {
        const size_t channels = static_cast<size_t>(source->Channels());
        const size_t frames = source->ReadFrames(interleaved.data(), kBlockFrames);
        ended = frames < kBlockFrames;
        mono.resize(frames);
        for (size_t frame = 0; frame < frames; ++frame) {
            double sum = 0.0;
            for (size_t channel = 0; channel < channels; ++channel) {
                sum += interleaved[frame * channels + channel];
            }
            mono[frame] = static_cast<float>(sum / static_cast<double>(channels));
        }
        if (resampler) {
            resampler->Process(mono, ended, block);
        } else {
            block.swap(mono);
        }
    }
    return !block.empty();
}

namespace {

class MemorySource final : public FrameSource {
public:
    MemorySource(std::vector<float> samples, int channels, int rate)
        : samples(std::move(samples)), channels(channels), rate(rate) {}
    size_t ReadFrames(float* out, size_t frames) override {
        const size_t width = static_cast<size_t>(std::max(channels, 1));
        const size_t left = (samples.size() - at) / width;
        const size_t count = std::min(frames, left);
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(at), count * width, out);
        at += count * width;
        return count;
    }
    int Rate() const override { return rate; }
    int Channels() const override { return channels; }

private:
    std::vector<float> samples;
    int channels;
    int rate;
    size_t at = 0;
};

Audio ReadWhole(AudioStream& stream, double longestSeconds) {
    Audio audio;
    audio.sourceRate = stream.SourceRate();
    audio.sourceChannels = stream.SourceChannels();
    const size_t longest = static_cast<size_t>(longestSeconds * kSampleRate);
    std::vector<float> block;
    while (stream.Next(block)) {
        if (audio.samples.size() + block.size() > longest) {
            throw KwdError(ExitBadInput, stream.Name() + " is longer than the " +
                                             std::to_string(static_cast<int>(longestSeconds)) +
                                             " s kwd takes for one recording");
        }
        audio.samples.insert(audio.samples.end(), block.begin(), block.end());
    }
    if (audio.samples.empty()) {
        throw KwdError(ExitBadInput, stream.Name() + " holds no audio");
    }
    return audio;
}

}  // namespace

Audio ReadAudioFile(const std::string& path, const std::optional<RawFormat>& raw) {
    const std::unique_ptr<AudioStream> stream = OpenAudio(path, raw);
    return ReadWhole(*stream, kLongestRecordingSeconds);
}

Audio ToAdapterFormat(const std::string& path, std::vector<float> interleaved, int channels, int rate) {
    AudioStream stream(path, std::make_unique<MemorySource>(std::move(interleaved), channels, rate));
    return ReadWhole(stream, kLongestRecordingSeconds);
}

}  // namespace Kwd
