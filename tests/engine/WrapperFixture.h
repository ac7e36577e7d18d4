#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "KeywordDetectorAdapter.h"
#include "ScriptedEngine.h"
#include "support/CapturingLogger.h"
#include "support/ExpectLine.h"
#include "support/TestMediaBuffer.h"

using WrapperPtr = std::unique_ptr<KeywordDetectorAdapterImplementation::IKovraWovWrapper,
                                   KeywordDetectorAdapterImplementation::AdapterCustomDeleter>;
using Form = CapturingLogger::Form;
using ScriptedEngine::Function;

namespace ScriptedEngine {
inline void PrintTo(Function function, std::ostream* out) { *out << "function " << static_cast<int>(function); }
}  // namespace ScriptedEngine

// A wrapper made through the exported factory over the scripted engine, with model images of
// its own. After every case: each engine session was destroyed exactly once, and no call used
// a session that was not open.
class WrapperFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    WrapperPtr MakeWrapper();
    // A new wrapper verifies the recording; the verdict is preset to `preset`.
    HRESULT Verify(IMFMediaBuffer* recording, int32_t keywordBytePos, bool* detected, bool preset = false);
    struct Training {
        HRESULT result = E_FAIL;
        uint8_t* model = nullptr;
        uint32_t size = 0;
        std::vector<uint8_t> Bytes() const {
            return model == nullptr ? std::vector<uint8_t>{} : std::vector<uint8_t>(model, model + size);
        }
    };
    // A new wrapper trains from the recordings; the model buffer is released after the case.
    Training Train(const std::vector<IMFMediaBuffer*>& recordings, const std::vector<int32_t>& positions);

    // The entry with this text, checked for form, level, flag and (if given) status.
    void ExpectLine(const std::string& text, Form form, int level, int flag, std::optional<int64_t> status = {}) const {
        ::ExpectLine(logger, text, form, level, flag, status);
    }
    // The frames fed to the engine, in order.
    static std::vector<std::vector<int16_t>> FedFrames();
    // Distinct samples that convert exactly: sample i becomes RampValue(i).
    static std::vector<float> Ramp(size_t count);
    static int16_t RampValue(size_t index) { return static_cast<int16_t>(index % 30000 + 1); }

    CapturingLogger logger;
    EnrollmentParameters parameters;
    KOVRA_WOV_DETECTION_PARAMETERS detection{2560, 384, 0};  // score threshold 10.0, no quality limit
    std::string constraints = "maxPackageBytes=65536";
    int sdkLoggerLevel = 3;

    static const std::string acousticImage;
    static const std::string znormImage;
    static const std::string keyphraseImage;

private:
    std::vector<std::unique_ptr<uint8_t[]>> trainedModels;
};

std::vector<uint8_t> BytesOf(const std::string& text);
