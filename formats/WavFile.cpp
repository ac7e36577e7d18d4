#include "formats/WavFile.h"

#include <algorithm>
#include <cstring>

#include "formats/ByteOrder.h"

namespace KovraFormats {

namespace {

// The fmt chunk is small; anything larger than this in one is not a format these readers know.
constexpr uint32_t kLargestFormatChunk = 1024;
constexpr uint32_t kExtensibleFormatChunk = 40;

bool Skip(const WavReadExactly& read, uint64_t count) {
    uint8_t scratch[4096];
    while (count > 0) {
        const size_t step = static_cast<size_t>(std::min<uint64_t>(count, sizeof scratch));
        if (!read(scratch, step)) {
            return false;
        }
        count -= step;
    }
    return true;
}

}  // namespace

WavHeaderCheck ReadWavHeader(const WavReadExactly& read, WavFormat& format) {
    uint8_t header[12];
    if (!read(header, sizeof header) || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0) {
        return WavHeaderCheck::NotRiffWave;
    }
    bool haveFormat = false;
    for (;;) {
        uint8_t chunk[8];
        if (!read(chunk, sizeof chunk)) {
            return WavHeaderCheck::NoFormatOrData;
        }
        const uint32_t size = ReadLittle32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat || format.channels == 0) {
                return WavHeaderCheck::NoFormatOrData;
            }
            format.dataBytes = size;
            return WavHeaderCheck::Accepted;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && size <= kLargestFormatChunk) {
            uint8_t body[kLargestFormatChunk];
            if (!read(body, size)) {
                return WavHeaderCheck::NoFormatOrData;
            }
            format.format = ReadLittle16(body);
            format.channels = ReadLittle16(body + 2);
            format.rate = ReadLittle32(body + 4);
            format.bits = ReadLittle16(body + 14);
            if (format.format == kWavExtensible && size >= kExtensibleFormatChunk) {
                format.format = ReadLittle16(body + 24);  // first two bytes of the sub-format GUID
            }
            haveFormat = true;
            if ((size & 1) != 0 && !Skip(read, 1)) {
                return WavHeaderCheck::NoFormatOrData;
            }
            continue;
        }
        if (!Skip(read, static_cast<uint64_t>(size) + (size & 1))) {
            return WavHeaderCheck::NoFormatOrData;
        }
    }
}

float WavSampleToFloat(const uint8_t* at, const WavFormat& format) {
    if (format.bits == 16) {
        return static_cast<float>(static_cast<int16_t>(ReadLittle16(at))) / 32768.0f;
    }
    const uint32_t word = ReadLittle32(at);
    float sample = 0.0f;
    std::memcpy(&sample, &word, sizeof sample);
    return sample;
}

}  // namespace KovraFormats
