/*
 * Reads WAV headers through a caller-supplied read function, decodes single samples, and builds
 * complete 16-bit PCM files in memory. The header reader only moves forward, so the input need not
 * be seekable. After acceptance the caller checks the format, then reads the sample bytes itself
 * and decodes them one at a time.
 */
#include "formats/WavFile.h"

#include <algorithm>
#include <cstring>

#include "formats/ByteOrder.h"

namespace KovraFormats {

namespace {

constexpr size_t kPcm16HeaderBytes = 44;

// The fmt chunk is small; anything larger than this in one is not a format these readers know.
constexpr uint32_t kLargestFormatChunk = 1024;
constexpr uint32_t kExtensibleFormatChunk = 40;

// Discards bytes by reading them in blocks of up to 4096, since the read function offers no seek.
// Skipping zero bytes succeeds without a read.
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
            // The format must come first, because the walk stops at the data and cannot go back
            // for it.
            if (!haveFormat || format.channels == 0) {
                return WavHeaderCheck::NoFormatOrData;
            }
            format.dataBytes = size;
            return WavHeaderCheck::Accepted;
        }
        // The lower bound guarantees the fields read below exist, and the upper bound keeps the
        // read within the buffer. A fmt chunk outside these sizes is skipped like an unknown one.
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
            // Chunks are padded to an even length and the size field leaves the pad byte out, so
            // it is consumed separately.
            if ((size & 1) != 0 && !Skip(read, 1)) {
                return WavHeaderCheck::NoFormatOrData;
            }
            continue;
        }
        // Summed in 64 bits, because a size of 0xFFFFFFFF plus its pad byte would wrap to zero in
        // 32.
        if (!Skip(read, static_cast<uint64_t>(size) + (size & 1))) {
            return WavHeaderCheck::NoFormatOrData;
        }
    }
}

// Whatever is not 16-bit is taken as a 32-bit float, so the format must have passed Readable().
// The 16-bit value -32768 gives -1.0, and 32767 just under 1.0.
float WavSampleToFloat(const uint8_t* at, const WavFormat& format) {
    if (format.bits == 16) {
        return static_cast<float>(static_cast<int16_t>(ReadLittle16(at))) / 32768.0f;
    }
    const uint32_t word = ReadLittle32(at);
    float sample = 0.0f;
    std::memcpy(&sample, &word, sizeof sample);
    return sample;
}

std::vector<uint8_t> Pcm16WavBytes(std::span<const int16_t> samples, uint32_t rate, uint16_t channels) {
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    const auto blockBytes = static_cast<uint16_t>(channels * 2);
    std::vector<uint8_t> bytes(kPcm16HeaderBytes + dataBytes);
    uint8_t* at = bytes.data();
    std::memcpy(at, "RIFF", 4);
    // The RIFF size leaves out its own tag and size field: six samples make 12 data bytes, a size
    // of 48 and a file of 56 bytes.
    WriteLittle32(at + 4, static_cast<uint32_t>(kPcm16HeaderBytes - 8) + dataBytes);
    std::memcpy(at + 8, "WAVEfmt ", 8);
    WriteLittle32(at + 16, 16);
    WriteLittle16(at + 20, kWavPcm);
    WriteLittle16(at + 22, channels);
    WriteLittle32(at + 24, rate);
    // Bytes per second: 16000 Hz mono gives 32000.
    WriteLittle32(at + 28, rate * blockBytes);
    WriteLittle16(at + 32, blockBytes);
    WriteLittle16(at + 34, 16);
    std::memcpy(at + 36, "data", 4);
    WriteLittle32(at + 40, dataBytes);
    for (size_t i = 0; i < samples.size(); ++i) {
        WriteLittle16(at + kPcm16HeaderBytes + 2 * i, static_cast<uint16_t>(samples[i]));
    }
    return bytes;
}

}  // namespace KovraFormats
