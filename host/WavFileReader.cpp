#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "host/AudioInput.h"
#include "host/KwdError.h"

// The reader of builds without libsndfile: RIFF WAVE with 16-bit PCM or 32-bit float samples
// (plain or WAVE_FORMAT_EXTENSIBLE), any channel count.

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

}  // namespace

Audio ReadAudioFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw KwdError(ExitBadInput, "no such audio file: " + path);
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto notWav = [&](const std::string& why) {
        return KwdError(ExitBadInput, path + " is not a WAV file this build can read (" + why + ")");
    };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        throw notWav("no RIFF WAVE header");
    }
    uint16_t format = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + at;
        const size_t size = std::min<size_t>(Little32(chunk + 4), bytes.size() - at - 8);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            format = Little16(chunk + 8);
            channels = Little16(chunk + 10);
            rate = Little32(chunk + 12);
            bits = Little16(chunk + 22);
            if (format == kExtensible && size >= 40) {
                format = Little16(chunk + 32);  // first two bytes of the sub-format GUID
            }
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = chunk + 8;
            dataSize = size;
        }
        at += 8 + size + (size & 1);
    }
    if (data == nullptr || channels == 0) {
        throw notWav("no fmt or data chunk");
    }
    std::vector<float> interleaved;
    if (format == kPcm && bits == 16) {
        interleaved.resize(dataSize / 2);
        for (size_t i = 0; i < interleaved.size(); ++i) {
            interleaved[i] = static_cast<float>(static_cast<int16_t>(Little16(data + 2 * i))) / 32768.0f;
        }
    } else if (format == kFloat && bits == 32) {
        interleaved.resize(dataSize / 4);
        for (size_t i = 0; i < interleaved.size(); ++i) {
            const uint32_t word = Little32(data + 4 * i);
            std::memcpy(&interleaved[i], &word, 4);
        }
    } else {
        throw notWav("format " + std::to_string(format) + " with " + std::to_string(bits) + " bits");
    }
    return ToAdapterFormat(path, std::move(interleaved), channels, static_cast<int>(rate));
}

}  // namespace kwd
