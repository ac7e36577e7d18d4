// Log texts in this file are contract: hosts and tests match them character for character, typos included.
#include "adapter/EngineInputs.h"
#include "adapter/KovraKeywordDetectorAdapterImpl.h"
#include "common/LogLevel.h"
#include "common/LogLine.h"

// Decides whether a recording holds the keyword, using engine inputs prepared afresh for each
// call. Configuration and arguments are checked first, then PrepareEngine fills a local
// EngineInputs, and its wrapper judges the recording. S_OK means the keyword was detected, and
// E_INVALIDARG means bad arguments. E_FAIL covers an invalid configuration, a failed setup, a
// failed engine call and a plain "not detected", so only the log tells these apart.
HRESULT KovraKeywordDetectorAdapterImpl::VerifyUserKeyword(IStream* ModelData, int32_t KeywordId, uint16_t LangId,
                                                           int32_t KeywordBytePos, IMFMediaBuffer* Recording) {
    // Verification neither reads nor checks the stream.
    (void)ModelData;
    logger->Log(LogLevel::Flow, 0, LogLine<"[VerifyUserKeyword] Entry.">());
    logger->LogFormatted(LogLevel::Detail, 0, "[VerifyUserKeyword] KeywordId: %d, LangId: %u, KeywordBytePos: %ld.",
                         static_cast<int>(KeywordId), static_cast<unsigned>(LangId), static_cast<long>(KeywordBytePos));
    // Tested before the arguments, so an invalid configuration gives E_FAIL even when the
    // arguments are bad too, and configurationReader is not consulted.
    if (configurationInvalid) {
        logger->Log(LogLevel::Unusable, 0, LogLine<"[VerifyUserKeyword] Invalid configuration!">());
        return E_FAIL;
    }
    // Any nonzero KeywordId passes, and it is not handed to the engine; LangId selects what gets
    // prepared.
    if (KeywordId == 0 || !configurationReader->IsLanguageConfigured(LangId) || Recording == nullptr) {
        logger->Log(LogLevel::Failure, 0,
                    LogLine<"[VerifyUserKeyword] Validation error, one or more of the input parameters is invalid.">());
        return E_INVALIDARG;
    }

    EngineInputs engine;
    if (FAILED(PrepareEngine(
            *configurationReader, logger, LangId,
            {.parametersNotCreated = "[VerifyUserKeyword] Failed to create enrollment parameters.",
             .parametersNotLoaded = "[VerifyUserKeyword] Failed to get enrollment parameters.",
             .sdkLevelFallback =
                 "[VerifyUserKeyword] Failed to get SDK logger severity level. Continuing with log level: %d",
             .wrapperNotCreated = "[VerifyUserKeyword] Failed to create key-phrase recognition instance."},
            &engine))) {
        return E_FAIL;
    }

    bool keywordDetected = false;
    // The HRESULT says whether the check ran, the flag what it found; both are needed for a
    // verdict.
    const HRESULT result = engine.wrapper->VerifyKeyword(Recording, KeywordBytePos, &keywordDetected);
    if (FAILED(result)) {
        // The engine's own status survives only in this log line, since the caller gets E_FAIL.
        logger->LogWithStatus(LogLevel::Failure, 0, LogLine<"[VerifyUserKeyword] Failed to verify keyword.">(), result);
        return E_FAIL;
    }

    logger->LogFormatted(LogLevel::Flow, 0, "[VerifyUserKeyword] Exit. Key-phrase detected: %s.",
                         keywordDetected ? "TRUE" : "FALSE");
    return keywordDetected ? S_OK : E_FAIL;
}
