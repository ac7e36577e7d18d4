#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/audio/AudioInput.h"

// Headerless little-endian samples, as `arecord -t raw` or `sox -t raw` write them.

namespace Kwd {

namespace {

class RawSource final : public FrameSource {
public:
    RawSource(InputFile file, const RawFormat& format) : file(std::move(file)), format(format) {}

    size_t ReadFrames(float* out, size_t frames) override {
        const size_t width = format.sample == RawFormat::Sample::S16 ? 2 : 4;
        const size_t frameBytes = width * static_cast<size_t>(format.channels);
        bytes.resize(frames * frameBytes);
        const size_t got = ReadUpTo(file.get(), bytes.data(), bytes.size());
        const size_t count = got / frameBytes;
        const size_t values = count * static_cast<size_t>(format.channels);
        for (size_t i = 0; i < values; ++i) {
            const uint8_t* at = bytes.data() + i * width;
            if (width == 2) {
                out[i] = static_cast<float>(static_cast<int16_t>(at[0] | at[1] << 8)) / 32768.0f;
            } else {
                const uint32_t word = static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                                      static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
                std::memcpy(&out[i], &word, 4);
            }
        }
        // A partial frame can only be the very last bytes of the input: it is dropped.
        return count;
    }
    int Rate() const override { return format.rate; }
    int Channels() const override { return format.channels; }

private:
    InputFile file;
    RawFormat format;
    std::vector<uint8_t> bytes;
};

}  // namespace

std::unique_ptr<AudioStream> OpenRawAudio(const std::string& path, const RawFormat& format) {
    const std::string name = InputName(path);
    CheckInputExists(path);
    // The options are checked before the file is opened, so a bad --rate is named as such.
    CheckAudioFormat(name, format.channels, format.rate);
    return std::make_unique<AudioStream>(name, std::make_unique<RawSource>(OpenInputFile(path), format));
}

}  // namespace Kwd
