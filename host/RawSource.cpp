#include <cstdint>
#include <cstring>
#include <vector>

#include "host/AudioInput.h"

// Headerless little-endian samples, as `arecord -t raw` or `sox -t raw` write them.

namespace Kwd {

namespace {

class RawSource final : public FrameSource {
public:
    RawSource(std::FILE* file, bool owned, const RawFormat& format) : file(file), owned(owned), format(format) {}
    ~RawSource() override {
        if (owned) {
            std::fclose(file);
        }
    }
    RawSource(const RawSource&) = delete;
    RawSource& operator=(const RawSource&) = delete;

    size_t ReadFrames(float* out, size_t frames) override {
        const size_t width = format.sample == RawFormat::Sample::S16 ? 2 : 4;
        const size_t frameBytes = width * static_cast<size_t>(format.channels);
        bytes.resize(frames * frameBytes);
        // A pipe hands over what it has: read until the block is full or the input ends.
        size_t got = 0;
        while (got < bytes.size()) {
            const size_t read = std::fread(bytes.data() + got, 1, bytes.size() - got, file);
            if (read == 0) {
                break;
            }
            got += read;
        }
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
    std::FILE* file;
    bool owned;
    RawFormat format;
    std::vector<uint8_t> bytes;
};

}  // namespace

std::unique_ptr<FrameSource> OpenRawSource(std::FILE* file, bool owned, const RawFormat& format) {
    return std::make_unique<RawSource>(file, owned, format);
}

}  // namespace Kwd
