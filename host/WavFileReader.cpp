#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include "formats/WavFile.h"
#include "host/AudioInput.h"
#include "host/KwdError.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

// The reader of builds without libsndfile: RIFF WAVE with 16-bit PCM or 32-bit float samples
// (plain or WAVE_FORMAT_EXTENSIBLE, as formats/WavFile.h reads the header), any channel count,
// read in blocks from a file or a pipe.

namespace Kwd {

namespace {

using KovraFormats::WavFormat;

class WavSource final : public FrameSource {
public:
    WavSource(std::FILE* file, bool owned, const WavFormat& format)
        : file(file), owned(owned), format(format), left(format.dataBytes) {}
    ~WavSource() override {
        if (owned) {
            std::fclose(file);
        }
    }
    WavSource(const WavSource&) = delete;
    WavSource& operator=(const WavSource&) = delete;

    size_t ReadFrames(float* out, size_t frames) override {
        const size_t width = format.SampleBytes();
        const size_t frameBytes = width * format.channels;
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
    std::FILE* file;
    bool owned;
    WavFormat format;
    uint64_t left;
    std::vector<uint8_t> bytes;
};

bool ReadExactly(std::FILE* file, uint8_t* into, size_t count) { return std::fread(into, 1, count, file) == count; }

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
    WavFormat format;
    const auto read = [&](uint8_t* into, size_t count) { return ReadExactly(guard.file, into, count); };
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
    std::FILE* file = guard.file;
    guard.file = nullptr;
    return std::make_unique<AudioStream>(name, std::make_unique<WavSource>(file, !standardInput, format));
}

}  // namespace Kwd
