/*
 * Supplies the reference engine tests with audio, a lazily created adapter and short forms of its
 * verify, enrol and arm calls. Samples come from WAV files and may get noise or hum at a set ratio
 * to their own mean power; Verify and Enroll then wrap them in media buffers for the adapter. All
 * three operations go through Adapter(), so whichever runs first creates the adapter from the pack
 * as it is at that moment.
 */
#include "reference_engine/ReferenceEngineFixture.h"

#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>

#include "support/WavFile.h"

// Folders of the source tree, as the build compiles them in.
#ifndef KOVRA_PACK_DIR
#error "KOVRA_PACK_DIR must name the US-English pack"
#endif

ReferenceEngineTest::ReferenceEngineTest() : pack(KOVRA_PACK_DIR) {}

Samples ReferenceEngineTest::Sample(const std::string& name) {
    return ReadWav(std::filesystem::path(KOVRA_SAMPLES_DIR) / name);
}

Samples ReferenceEngineTest::Recording(const std::string& name) {
    return ReadWav(std::filesystem::path(KOVRA_RECORDINGS_DIR) / name);
}

namespace {

constexpr double twoPi = 6.283185307179586;

// The power that noise needs for this ratio to the recording's mean power.
double NoisePower(const Samples& clean, double snrDb) {
    double power = 0.0;
    for (const float sample : clean) {
        power += static_cast<double>(sample) * sample;
    }
    // An empty recording is divided by 1 instead of 0 and has power 0. A mean power of 0.01 at 20
    // dB gives 0.0001; a negative ratio makes the noise stronger than the recording.
    power /= static_cast<double>(clean.empty() ? 1 : clean.size());
    return power / std::pow(10.0, snrDb / 10.0);
}

}  // namespace

Samples ReferenceEngineTest::WithWhiteNoise(const Samples& clean, double snrDb, uint32_t seed) {
    const double deviation = std::sqrt(NoisePower(clean, snrDb));

    // Box-Muller over the raw generator: the same noise from every standard library.
    std::mt19937 generator(seed);
    // The generator yields 0 to 2^32 - 1, and the shift by one over 2^32 + 1 keeps the result
    // strictly between 0 and 1, so the logarithm below never gets 0.
    const auto uniform = [&generator] { return (static_cast<double>(generator()) + 1.0) / 4294967297.0; };
    Samples noisy(clean);
    for (float& sample : noisy) {
        // Each sample takes two draws, radius first; separate statements fix that order, and with
        // it the noise a seed gives.
        const double radius = std::sqrt(-2.0 * std::log(uniform()));
        const double gaussian = radius * std::cos(twoPi * uniform());
        sample = static_cast<float>(sample + deviation * gaussian);
    }
    return noisy;
}

Samples ReferenceEngineTest::WithHum(const Samples& clean, double frequency, double snrDb) {
    // A sine of amplitude A has mean power A * A / 2, hence the factor 2 under the root.
    const double amplitude = std::sqrt(2.0 * NoisePower(clean, snrDb));
    Samples noisy(clean);
    for (size_t i = 0; i < noisy.size(); ++i) {
        noisy[i] =
            static_cast<float>(noisy[i] + amplitude * std::sin(twoPi * frequency * static_cast<double>(i) / 16000.0));
    }
    return noisy;
}

KeywordDetectorAdapterImplementation::IKovraKeywordDetectorAdapterImpl& ReferenceEngineTest::Adapter() {
    if (!adapter) {
        adapter = KeywordDetectorAdapterImplementation::CreateKeywordDetectorAdapterImpl(
            &logger, pack.ConfigurationPath(), "1.0.0", patternType);
        if (!adapter) {
            throw std::runtime_error("no adapter");
        }
        // Drops the lines logged during creation, so that a test sees only those of its own
        // operations.
        logger.Clear();
    }
    return *adapter;
}

HRESULT ReferenceEngineTest::Verify(const Samples& samples, IStream* stream) {
    const MediaBufferPtr recording = FloatRecording(samples);
    // Positions count bytes, not samples: 24000 floats end at 96000.
    const auto position = static_cast<int32_t>(samples.size() * sizeof(float));
    return Adapter().VerifyUserKeyword(stream, 1, langId, position, recording.get());
}

HRESULT ReferenceEngineTest::Enroll(IStream* stream, const std::vector<Samples>& takes) {
    // Owns the buffers until the call returns; the raw pointers in recordings only borrow them.
    // Entry i of recordings and positions belongs to the same take.
    std::vector<MediaBufferPtr> buffers;
    std::vector<IMFMediaBuffer*> recordings;
    std::vector<int32_t> positions;
    for (const Samples& take : takes) {
        buffers.push_back(FloatRecording(take));
        recordings.push_back(buffers.back().get());
        positions.push_back(static_cast<int32_t>(take.size() * sizeof(float)));
    }
    return Adapter().ComputeAndAddUserModelData(stream, {1, langId}, positions.data(), recordings.data(),
                                                static_cast<uint32_t>(recordings.size()));
}

std::vector<uint8_t> ReferenceEngineTest::Arm(IStream* stream) {
    const KeywordDetectorAdapterImplementation::KeywordSelector selector{1, langId};
    SOUNDDETECTOR_PATTERNHEADER* pattern = nullptr;
    const HRESULT result = Adapter().BuildArmingPatternData(stream, &selector, 1, &pattern);
    if (result != S_OK || pattern == nullptr) {
        ADD_FAILURE() << "arming failed: 0x" << std::hex << static_cast<uint32_t>(result);
        return {};
    }
    const auto* block = reinterpret_cast<const uint8_t*>(pattern);
    // The block's own Size field tells how much to copy, and the copy must be made before the
    // block is freed.
    std::vector<uint8_t> bytes(block, block + pattern->Size);
    CoTaskMemFree(pattern);
    return bytes;
}

IStream* ReferenceEngineTest::NewHGlobalStream() {
    IStream* stream = nullptr;
    // TRUE ties the memory to the stream, so the caller's final Release frees both.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) {
        throw std::runtime_error("CreateStreamOnHGlobal failed");
    }
    return stream;
}

uint32_t ReadU32(const std::vector<uint8_t>& bytes, size_t offset) {
    uint32_t value = 0;
    // An offset too near the end yields 0 instead of a read past the bytes; memcpy also allows
    // unaligned offsets.
    if (offset + sizeof(value) <= bytes.size()) {
        std::memcpy(&value, bytes.data() + offset, sizeof(value));
    }
    return value;
}
