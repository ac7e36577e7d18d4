#pragma once

// RIFF WAVE as the project's own WAV readers take it (kwd's Windows build and the tests, which
// also run under Wine): 16-bit PCM or 32-bit float samples, plain or WAVE_FORMAT_EXTENSIBLE, any
// rate and channel count. Where libsndfile is at hand, audio goes through it instead: kwd on
// Linux reads FLAC and Ogg too, and the engine's tools belong to the engine, which builds
// without the adapter's folders. The Python tools read WAV in tools/pack-generator/wavio.py.
// Written here too, as 16-bit PCM: kwd record's takes and the tests' made-up recordings.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace KovraFormats {

constexpr uint16_t kWavPcm = 1;
constexpr uint16_t kWavFloat = 3;
constexpr uint16_t kWavExtensible = 0xFFFE;

struct WavFormat {
    uint16_t format = 0;  // kWavPcm or kWavFloat when readable; an extensible file's sub-format
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;
    uint32_t dataBytes = 0;  // as the data chunk declares it

    bool Readable() const { return (format == kWavPcm && bits == 16) || (format == kWavFloat && bits == 32); }
    size_t SampleBytes() const { return bits / 8u; }
};

enum class WavHeaderCheck {
    Accepted,
    NotRiffWave,     // no RIFF WAVE header
    NoFormatOrData,  // the input ends (or a data chunk comes) before a usable fmt chunk and the data
};

// Fills `into` with exactly `count` bytes of the input; false when the input ends first.
using WavReadExactly = std::function<bool(uint8_t* into, size_t count)>;

// Walks the chunks up to the data chunk and leaves the input at its first byte. An accepted
// header may still hold samples this reader cannot decode: check format.Readable().
WavHeaderCheck ReadWavHeader(const WavReadExactly& read, WavFormat& format);

// One little-endian sample of a readable format as a float; 16-bit samples are divided by 32768.
float WavSampleToFloat(const uint8_t* at, const WavFormat& format);

// A whole file: the plain 16-byte fmt chunk of 16-bit PCM, then the samples (`channels`
// interleaved) in one data chunk. What every reader of WAV takes, libsndfile's included.
std::vector<uint8_t> Pcm16WavBytes(std::span<const int16_t> samples, uint32_t rate, uint16_t channels = 1);

}  // namespace KovraFormats
