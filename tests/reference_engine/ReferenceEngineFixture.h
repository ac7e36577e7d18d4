#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <objbase.h>

#include "KeywordDetectorAdapter.h"
#include "reference_engine/PackFolder.h"
#include "support/CapturingLogger.h"
#include "support/ExpectLine.h"
#include "support/FaultyStream.h"
#include "support/RegistrySettings.h"
#include "support/TestMediaBuffer.h"

using AdapterPtr = std::unique_ptr<KeywordDetectorAdapterImplementation::IKovraKeywordDetectorAdapterImpl,
                                   KeywordDetectorAdapterImplementation::AdapterCustomDeleter>;
using Form = CapturingLogger::Form;
using Samples = std::vector<float>;

// The shipped adapter over a copy of the US-English pack, driving the reference engine that
// the adapter loads by name from beside it. No registry key, so the engine's diagnostics level
// is the fallback 3.
class ReferenceEngineTest : public ::testing::Test {
protected:
    static constexpr uint16_t langId = 1033;
    static constexpr GUID patternType = {0x2d7e4c31, 0x9a0b, 0x4c1d, {0x8e, 0x2f, 0x31, 0x40, 0x5a, 0x6b, 0x7c, 0x8d}};

    // Audio of tools/samples/en-US (the demo voice: three enrolment takes, a fourth take) and of this
    // folder's recordings (the same voice saying other things).
    static Samples Sample(const std::string& name);
    static Samples Recording(const std::string& name);
    // The recording with seeded white noise added at this ratio of the recording's mean power.
    static Samples WithWhiteNoise(const Samples& clean, double snrDb, uint32_t seed);
    // The recording with a low hum (a sine of this frequency) added at this ratio.
    static Samples WithHum(const Samples& clean, double frequency, double snrDb);

    // Created on first use, so that a case can spoil the pack first.
    KeywordDetectorAdapterImplementation::IKovraKeywordDetectorAdapterImpl& Adapter();

    // Each recording fed whole: its keyword position is its end.
    HRESULT Verify(const Samples& samples, IStream* stream = nullptr);
    HRESULT Enroll(IStream* stream, const std::vector<Samples>& takes);
    // The arming block for the stream, which must be built.
    std::vector<uint8_t> Arm(IStream* stream);

    void ExpectLine(const std::string& text, Form form, int level, int flag, std::optional<int64_t> status = {}) const {
        ::ExpectLine(logger, text, form, level, flag, status);
    }

    static IStream* NewHGlobalStream();

    RegistrySettings registry;
    PackFolder pack;
    CapturingLogger logger;
    AdapterPtr adapter;

    ReferenceEngineTest();
};

uint32_t ReadU32(const std::vector<uint8_t>& bytes, size_t offset);
