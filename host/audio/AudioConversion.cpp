#include <algorithm>
#include <cmath>

#include "host/audio/AudioInput.h"
#include "host/base/KwdError.h"

#if defined(KWD_WITH_SAMPLERATE)
#include <samplerate.h>
#endif

namespace Kwd {

// Brings mono blocks at the source's rate to 16 kHz, keeping the filter's state between blocks.
class AudioStream::Resampler {
public:
    Resampler(const std::string& name, int rate) : ratio(static_cast<double>(kSampleRate) / rate) {
#if defined(KWD_WITH_SAMPLERATE)
        int error = 0;
        state = src_new(SRC_SINC_MEDIUM_QUALITY, 1, &error);
        if (state == nullptr) {
            throw KwdError(ExitBadInput,
                           name + ": cannot resample from " + std::to_string(rate) + " Hz: " + src_strerror(error));
        }
#else
        throw KwdError(ExitBadInput,
                       name + " is at " + std::to_string(rate) + " Hz; this build reads 16000 Hz audio only");
#endif
    }
    ~Resampler() {
#if defined(KWD_WITH_SAMPLERATE)
        src_delete(state);
#endif
    }
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    void Process(const std::string& name, const std::vector<float>& in, bool last, std::vector<float>& out) {
#if defined(KWD_WITH_SAMPLERATE)
        out.clear();
        size_t used = 0;
        // The filter holds back a few samples; at the end it is drained until it gives nothing more.
        for (;;) {
            const size_t room = static_cast<size_t>(std::ceil(static_cast<double>(in.size() - used) * ratio)) + 256;
            const size_t before = out.size();
            out.resize(before + room);
            SRC_DATA data{};
            data.data_in = in.data() + used;
            data.input_frames = static_cast<long>(in.size() - used);
            data.data_out = out.data() + before;
            data.output_frames = static_cast<long>(room);
            data.src_ratio = ratio;
            data.end_of_input = last ? 1 : 0;
            if (const int error = src_process(state, &data); error != 0) {
                throw KwdError(ExitBadInput, name + ": cannot resample: " + src_strerror(error));
            }
            out.resize(before + static_cast<size_t>(data.output_frames_gen));
            used += static_cast<size_t>(data.input_frames_used);
            if (used >= in.size() && (!last || data.output_frames_gen == 0)) {
                return;
            }
        }
#else
        (void)name;
        (void)in;
        (void)last;
        out.clear();
#endif
    }

private:
    double ratio;
#if defined(KWD_WITH_SAMPLERATE)
    SRC_STATE* state = nullptr;
#endif
};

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
            resampler->Process(name, mono, ended, block);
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
