#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "formats/WavFile.h"
#include "host/audio/AudioInput.h"
#include "host/base/KwdError.h"

// The reader of builds without libsndfile: RIFF WAVE with 16-bit PCM or 32-bit float samples
// (plain or WAVE_FORMAT_EXTENSIBLE, as formats/WavFile.h reads the header), any channel count,
// read in blocks from a file or a pipe.

namespace Kwd {

namespace {

using KovraFormats::WavFormat;

class WavSource final : public FrameSource {
public:
    WavSource(InputFile file, const WavFormat& format)
        : file(std::move(file)), format(format), left(format.dataBytes) {}

    size_t ReadFrames(float* out, size_t frames) override {
        const size_t width = format.SampleBytes();
        const size_t frameBytes = width * format.channels;
        bytes.resize(static_cast<size_t>(std::min<uint64_t>(frames * frameBytes, left)));
        const size_t got = ReadUpTo(file.get(), bytes.data(), bytes.size());
        left -= got;
        const size_t count = got / frameBytes;
        for (size_t i = 0; i < count * format.channels; ++i) {
            out[i] = KovraFormats::WavSampleToFloat(bytes.data() + i * width, format);
        }
        return count;
    }
    int Rate() const override {
        return static_cast<int>(std::min<uint32_t>(format.rate, std::numeric_limits<int>::max()));
    }
    int Channels() const override { return format.channels; }

private:
    InputFile file;
    WavFormat format;
    uint64_t left;
    std::vector<uint8_t> bytes;
};

}  // namespace

std::unique_ptr<AudioStream> OpenAudio(const std::string& path, const std::optional<RawFormat>& raw) {
    if (raw) return OpenRawAudio(path, *raw);
    const std::string name = InputName(path);
    CheckInputExists(path);
    InputFile file = OpenInputFile(path);
    const auto notWav = [&](const std::string& why) {
        return KwdError(ExitBadInput, name + " is not a WAV file this build can read (" + why + ")");
    };
    WavFormat format;
    const auto read = [&](uint8_t* into, size_t count) { return ReadUpTo(file.get(), into, count) == count; };
    switch (KovraFormats::ReadWavHeader(read, format)) {
    case KovraFormats::WavHeaderCheck::NotRiffWave:
        throw notWav("no RIFF WAVE header");
    case KovraFormats::WavHeaderCheck::NoFormatOrData:
        throw notWav("no fmt or data chunk");
    case KovraFormats::WavHeaderCheck::Accepted:
        break;
    }
    if (!format.Readable()) {
        throw notWav("format " + std::to_string(format.format) + " with " + std::to_string(format.bits) + " bits");
    }
    CheckAudioFormat(name, format.channels, static_cast<int>(std::min<uint32_t>(format.rate, 0x7FFFFFFF)));
    return std::make_unique<AudioStream>(name, std::make_unique<WavSource>(std::move(file), format));
}

}  // namespace Kwd
