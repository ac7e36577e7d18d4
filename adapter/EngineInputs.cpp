// Log texts in this file are contract: hosts and tests match them character for character, typos included.
#include "adapter/EngineInputs.h"
#include "common/LogLevel.h"

#include <exception>
#include <new>

// Fills inputs step by step, so after E_FAIL it may be partly filled and must not be used, only
// destroyed. The parameters have to be loaded before the wrapper is created from them.
HRESULT PrepareEngine(ConfigurationReader& reader, IKovraKeywordDetectorLogger* logger, uint16_t langId,
                      const EngineInputMessages& messages, EngineInputs* inputs) {
    // The nothrow form turns a lack of memory into a null pointer, which can be logged and
    // answered instead of thrown.
    inputs->parameters.reset(new (std::nothrow) EnrollmentParameters());
    if (!inputs->parameters) {
        logger->Log(LogLevel::Failure, 0, messages.parametersNotCreated);
        return E_FAIL;
    }
    const HRESULT result = reader.GetEnrollmentParameters(langId, inputs->parameters.get());
    if (FAILED(result)) {
        logger->LogWithStatus(LogLevel::Failure, 0, messages.parametersNotLoaded, result);
        return E_FAIL;
    }
    KOVRA_WOV_DETECTION_PARAMETERS detectionParameters{};
    reader.GetDetectionParameters(langId, &detectionParameters);
    inputs->constraints = reader.Constraints();

    // Set before the read so that a failed read leaves a usable level; that case is logged and
    // setup continues.
    int32_t sdkLoggerLevel = 3;
    if (FAILED(reader.GetLoggerSeverityLevelFromRegistry(&sdkLoggerLevel, L"SDKLoggerLevel", 6))) {
        logger->LogFormatted(LogLevel::WorkedAround, 0, messages.sdkLevelFallback, static_cast<int>(sdkLoggerLevel));
    }

    // Creation reports failure by throwing. It is turned into E_FAIL here, so callers need to test
    // just the result.
    try {
        inputs->wrapper = KeywordDetectorAdapterImplementation::CreateWovWrapper(
            inputs->parameters.get(), detectionParameters, logger, sdkLoggerLevel, inputs->constraints);
    } catch (const std::exception&) {
        logger->Log(LogLevel::Failure, 0, messages.wrapperNotCreated);
        return E_FAIL;
    }
    return S_OK;
}
