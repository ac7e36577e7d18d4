/*
 * Loads a WAV file in one pass: the header parser pulls bytes through a callback, the format is
 * checked, and the data is then read through the same callback and converted sample by sample.
 * Each rejection throws with the file's path.
 */
#include "support/WavFile.h"

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>

#include "formats/WavFile.h"

std::vector<float> ReadWav(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string name = path.string();
    // True only if all the requested bytes arrived. Parser and data read share the file position,
    // so the data read carries on where the parser stopped.
    const auto read = [&](uint8_t* into, size_t count) {
        return static_cast<bool>(file.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(count)));
    };
    KovraFormats::WavFormat format;
    switch (KovraFormats::ReadWavHeader(read, format)) {
    case KovraFormats::WavHeaderCheck::NotRiffWave:
        throw std::runtime_error("not a WAV file: " + name);
    case KovraFormats::WavHeaderCheck::NoFormatOrData:
        throw std::runtime_error("no format or data chunk in " + name);
    case KovraFormats::WavHeaderCheck::Accepted:
        break;
    }
    if (format.channels != 1 || format.rate != 16000) {
        throw std::runtime_error("not 16 kHz mono: " + name);
    }
    if (!format.Readable()) {
        throw std::runtime_error("neither 16-bit nor float PCM: " + name);
    }
    std::vector<uint8_t> bytes(format.dataBytes);
    if (!read(bytes.data(), bytes.size())) {
        throw std::runtime_error("WAV data beyond the end of " + name);
    }
    // Whole samples only: 7 bytes of 16-bit data give 3 samples, and the odd byte is dropped.
    std::vector<float> samples(bytes.size() / format.SampleBytes());
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = KovraFormats::WavSampleToFloat(bytes.data() + i * format.SampleBytes(), format);
    }
    return samples;
}
