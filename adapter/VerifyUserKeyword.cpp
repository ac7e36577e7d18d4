#include <exception>
#include <memory>
#include <new>
#include <string>

#include "adapter/KovraKeywordDetectorAdapterImpl.h"

using KeywordDetectorAdapterImplementation::AdapterCustomDeleter;
using KeywordDetectorAdapterImplementation::IKovraWovWrapper;

HRESULT KovraKeywordDetectorAdapterImpl::VerifyUserKeyword(IStream* ModelData, int32_t KeywordId, uint16_t LangId,
                                                           int32_t KeywordBytePos, IMFMediaBuffer* Recording) {
    // Verification neither reads nor checks the stream.
    (void)ModelData;
    logger->Log(4, 0, "[VerifyUserKeyword] Entry.");
    logger->LogFormatted(5, 0, "[VerifyUserKeyword] KeywordId: %d, LangId: %u, KeywordBytePos: %ld.",
                         static_cast<int>(KeywordId), static_cast<unsigned>(LangId), static_cast<long>(KeywordBytePos));
    if (configurationInvalid) {
        logger->Log(2, 0, "[VerifyUserKeyword] Invalid configuration!");
        return E_FAIL;
    }
    if (KeywordId == 0 || !configurationReader->IsLanguageConfigured(LangId) || Recording == nullptr) {
        logger->Log(1, 0, "[VerifyUserKeyword] Validation error, one or more of the input parameters is invalid.");
        return E_INVALIDARG;
    }

    // Declared in reverse order of release: wrapper first, then the constraints, then the parameters.
    std::unique_ptr<EnrollmentParameters> parameters(new (std::nothrow) EnrollmentParameters());
    if (!parameters) {
        logger->Log(1, 0, "[VerifyUserKeyword] Failed to create enrollment parameters.");
        return E_FAIL;
    }
    HRESULT result = configurationReader->GetEnrollmentParameters(LangId, parameters.get());
    if (FAILED(result)) {
        logger->LogWithStatus(1, 0, "[VerifyUserKeyword] Failed to get enrollment parameters.", result);
        return E_FAIL;
    }
    KOVRA_WOV_DETECTION_PARAMETERS detectionParameters{};
    configurationReader->GetDetectionParameters(LangId, &detectionParameters);
    std::string constraints = configurationReader->Constraints();

    int32_t sdkLoggerLevel = 3;
    if (FAILED(configurationReader->GetLoggerSeverityLevelFromRegistry(&sdkLoggerLevel, L"SDKLoggerLevel", 6))) {
        logger->LogFormatted(3, 0, "[VerifyUserKeyword] Failed to get SDK logger severity level. Continuing with log level: %d",
                             static_cast<int>(sdkLoggerLevel));
    }

    std::unique_ptr<IKovraWovWrapper, AdapterCustomDeleter> wrapper;
    try {
        wrapper = KeywordDetectorAdapterImplementation::CreateWovWrapper(parameters.get(), detectionParameters, logger,
                                                                        sdkLoggerLevel, constraints);
    } catch (const std::exception&) {
        logger->Log(1, 0, "[VerifyUserKeyword] Failed to create key-phrase recognition instance.");
        return E_FAIL;
    }

    bool keywordDetected = false;
    result = wrapper->VerifyKeyword(Recording, KeywordBytePos, &keywordDetected);
    if (FAILED(result)) {
        logger->LogWithStatus(1, 0, "[VerifyUserKeyword] Failed to verify keyword.", result);
        return E_FAIL;
    }

    logger->LogFormatted(4, 0, "[VerifyUserKeyword] Exit. Key-phrase detected: %s.", keywordDetected ? "TRUE" : "FALSE");
    return keywordDetected ? S_OK : E_FAIL;
}
