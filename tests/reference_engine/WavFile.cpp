/*
 * Turns a 16 kHz mono WAV file into float samples. The whole file is loaded, then its chunks are
 * walked in order: the format chunk sets how the data is read, and the first data chunk after it
 * is converted and returned. Anything else about the file that does not fit ends in an exception
 * naming it.
 */
#include "reference_engine/WavFile.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

constexpr uint16_t formatPcm = 1;
constexpr uint16_t formatFloat = 3;
constexpr uint16_t formatExtensible = 0xFFFE;

uint16_t U16(const std::vector<char>& bytes, size_t offset) {
    // Little-endian. The casts to uint8_t come first because char may be signed, and a byte such
    // as 0xFF would otherwise spread its sign over the upper bits.
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[offset]) | (static_cast<uint8_t>(bytes[offset + 1]) << 8));
}

uint32_t U32(const std::vector<char>& bytes, size_t offset) {
    return static_cast<uint32_t>(U16(bytes, offset)) | (static_cast<uint32_t>(U16(bytes, offset + 2)) << 16);
}

}  // namespace

std::vector<float> ReadWav(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string name = path.string();
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        throw std::runtime_error("not a WAV file: " + name);
    }

    uint16_t format = 0;
    uint16_t bits = 0;
    bool haveFormat = false;
    for (size_t offset = 12; offset + 8 <= bytes.size();) {
        const uint32_t length = U32(bytes, offset + 4);
        const size_t body = offset + 8;
        // Checked before any body is read, and by subtraction, which cannot wrap because the loop
        // condition keeps body within the file.
        if (length > bytes.size() - body) {
            throw std::runtime_error("WAV chunk beyond the end of " + name);
        }
        if (std::memcmp(bytes.data() + offset, "fmt ", 4) == 0 && length >= 16) {
            format = U16(bytes, body);
            if (format == formatExtensible && length >= 26) {
                format = U16(bytes, body + 24);  // the sub-format GUID starts with the plain format code
            }
            const uint16_t channels = U16(bytes, body + 2);
            const uint32_t rate = U32(bytes, body + 4);
            bits = U16(bytes, body + 14);
            if (channels != 1 || rate != 16000) {
                throw std::runtime_error("not 16 kHz mono: " + name);
            }
            haveFormat = true;
        } else if (std::memcmp(bytes.data() + offset, "data", 4) == 0 && haveFormat) {
            std::vector<float> samples;
            if (format == formatPcm && bits == 16) {
                samples.resize(length / 2);
                for (size_t i = 0; i < samples.size(); ++i) {
                    // Maps -32768 to -1.0 and 32767 to just below 1.0.
                    samples[i] = static_cast<float>(static_cast<int16_t>(U16(bytes, body + 2 * i))) / 32768.0f;
                }
            } else if (format == formatFloat && bits == 32) {
                samples.resize(length / 4);
                std::memcpy(samples.data(), bytes.data() + body, samples.size() * sizeof(float));
            } else {
                throw std::runtime_error("neither 16-bit nor float PCM: " + name);
            }
            return samples;
        }
        // Chunks are padded to even length, and the pad byte is not counted in the length: a body
        // of 5 bytes moves the offset on by 8 + 5 + 1 = 14.
        offset = body + length + (length & 1u);
    }
    throw std::runtime_error("no format or data chunk in " + name);
}
