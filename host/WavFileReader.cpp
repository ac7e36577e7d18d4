#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include "host/AudioInput.h"
#include "host/KwdError.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

// The reader of builds without libsndfile: RIFF WAVE with 16-bit PCM or 32-bit float samples
// (plain or WAVE_FORMAT_EXTENSIBLE), any channel count, read in blocks from a file or a pipe.

namespace kwd {

namespace {

uint32_t Little32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

uint16_t Little16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

constexpr uint16_t kPcm = 1;
constexpr uint16_t kFloat = 3;
constexpr uint16_t kExtensible = 0xFFFE;
// The fmt chunk is small; anything larger than this in one is not a format this reader knows.
constexpr uint32_t kLargestFormatChunk = 1024;

class WavSource final : public FrameSource {
public:
    WavSource(std::FILE* file, bool owned, uint16_t format, uint16_t channels, uint32_t rate, uint32_t dataBytes)
        : file(file), owned(owned), format(format), channels(channels), rate(rate), left(dataBytes) {}
    ~WavSource() override {
        if (owned) {
            std::fclose(file);
        }
    }
    WavSource(const WavSource&) = delete;
    WavSource& operator=(const WavSource&) = delete;

    size_t ReadFrames(float* out, size_t frames) override {
        const size_t width = format == kPcm ? 2 : 4;
        const size_t frameBytes = width * channels;
        bytes.resize(static_cast<size_t>(std::min<uint64_t>(frames * frameBytes, left)));
        size_t got = 0;
        while (got < bytes.size()) {
            const size_t read = std::fread(bytes.data() + got, 1, bytes.size() - got, file);
            if (read == 0) {
                break;
            }
            got += read;
        }
        left -= got;
        const size_t count = got / frameBytes;
        for (size_t i = 0; i < count * channels; ++i) {
            const uint8_t* at = bytes.data() + i * width;
            if (width == 2) {
                out[i] = static_cast<float>(static_cast<int16_t>(Little16(at))) / 32768.0f;
            } else {
                const uint32_t word = Little32(at);
                std::memcpy(&out[i], &word, 4);
            }
        }
        return count;
    }
    int Rate() const override { return static_cast<int>(std::min<uint32_t>(rate, std::numeric_limits<int>::max())); }
    int Channels() const override { return channels; }

private:
    std::FILE* file;
    bool owned;
    uint16_t format;
    uint16_t channels;
    uint32_t rate;
    uint64_t left;
    std::vector<uint8_t> bytes;
};

bool ReadExactly(std::FILE* file, uint8_t* into, size_t count) { return std::fread(into, 1, count, file) == count; }

bool Skip(std::FILE* file, uint64_t count) {
    uint8_t scratch[4096];
    while (count > 0) {
        const size_t step = static_cast<size_t>(std::min<uint64_t>(count, sizeof scratch));
        if (!ReadExactly(file, scratch, step)) {
            return false;
        }
        count -= step;
    }
    return true;
}

// Closes the file unless it was handed on.
struct FileGuard {
    std::FILE* file;
    bool owned;
    ~FileGuard() {
        if (file != nullptr && owned) {
            std::fclose(file);
        }
    }
};

}  // namespace

std::unique_ptr<AudioStream> OpenAudio(const std::string& path, const std::optional<RawFormat>& raw) {
    const bool standardInput = path == "-";
    const std::string name = standardInput ? "standard input" : path;
    std::error_code error;
    if (!standardInput && std::filesystem::is_directory(path, error)) {
        throw KwdError(ExitBadInput, "no such audio file: " + path);
    }
#if defined(_WIN32)
    if (standardInput) {
        _setmode(_fileno(stdin), _O_BINARY);
    }
#endif
    FileGuard guard{standardInput ? stdin : std::fopen(path.c_str(), "rb"), !standardInput};
    if (guard.file == nullptr) {
        throw KwdError(ExitBadInput, "no such audio file: " + path);
    }
    if (raw) {
        CheckAudioFormat(name, raw->channels, raw->rate);
        std::FILE* file = guard.file;
        guard.file = nullptr;
        return std::make_unique<AudioStream>(name, OpenRawSource(file, !standardInput, *raw));
    }
    const auto notWav = [&](const std::string& why) {
        return KwdError(ExitBadInput, name + " is not a WAV file this build can read (" + why + ")");
    };
    uint8_t header[12];
    if (!ReadExactly(guard.file, header, sizeof header) || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0) {
        throw notWav("no RIFF WAVE header");
    }
    uint16_t format = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;
    bool haveFormat = false;
    for (;;) {
        uint8_t chunk[8];
        if (!ReadExactly(guard.file, chunk, sizeof chunk)) {
            throw notWav("no fmt or data chunk");
        }
        const uint32_t size = Little32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat || channels == 0) {
                throw notWav("no fmt or data chunk");
            }
            if (!((format == kPcm && bits == 16) || (format == kFloat && bits == 32))) {
                throw notWav("format " + std::to_string(format) + " with " + std::to_string(bits) + " bits");
            }
            CheckAudioFormat(name, channels, static_cast<int>(std::min<uint32_t>(rate, 0x7FFFFFFF)));
            std::FILE* file = guard.file;
            guard.file = nullptr;
            return std::make_unique<AudioStream>(
                name, std::make_unique<WavSource>(file, !standardInput, format, channels, rate, size));
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && size <= kLargestFormatChunk) {
            uint8_t body[kLargestFormatChunk];
            if (!ReadExactly(guard.file, body, size)) {
                throw notWav("no fmt or data chunk");
            }
            format = Little16(body);
            channels = Little16(body + 2);
            rate = Little32(body + 4);
            bits = Little16(body + 14);
            if (format == kExtensible && size >= 40) {
                format = Little16(body + 24);  // first two bytes of the sub-format GUID
            }
            haveFormat = true;
            if ((size & 1) != 0 && !Skip(guard.file, 1)) {
                throw notWav("no fmt or data chunk");
            }
            continue;
        }
        if (!Skip(guard.file, static_cast<uint64_t>(size) + (size & 1))) {
            throw notWav("no fmt or data chunk");
        }
    }
}

}  // namespace kwd
