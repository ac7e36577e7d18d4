// Log texts in this file are contract: hosts and tests match them character for character, typos included.
#include "common/LogLevel.h"
#include "common/LogLine.h"
#include "engine/KovraWovSDK.h"
#include "engine/KovraWovWrapper.h"

HRESULT KovraWovWrapper::VerifyKeyword(IMFMediaBuffer* Recording, int32_t KeywordBytePos, bool* keywordDetected) {
    logger->Log(LogLevel::Flow, 1, LogLine<"[VerifyKeyword] Entry.">());

    OwnedSession session;
    int32_t status = InitializeSession(session.Address());
    if (status != 0) {
        // Not detected rather than failed: the verdict stays as the caller preset it.
        CloseSession(session);
        logger->Log(LogLevel::Flow, 1, LogLine<"[VerifyKeyword] Exit.">());
        return S_OK;
    }

    status = KWoVSetModel(session.Get(), enrollmentParameters->keyphraseModel.get());
    if (status != 0) {
        logger->LogWithSdkStatus(LogLevel::Failure, 1, LogLine<"[VerifyKeyword] Failed to set keyphrase model.">(),
                                 status);
        session.Destroy();
        return E_FAIL;
    }

    status = FeedRecording(session.Get(), Recording, KeywordBytePos, true, keywordDetected);
    if (status != 0) {
        logger->LogWithSdkStatus(LogLevel::Failure, 1,
                                 LogLine<"[VerifyKeyword] Failed to set feed recording to WoV SDK.">(), status);
        session.Destroy();
        return E_FAIL;
    }

    CloseSession(session);
    logger->Log(LogLevel::Flow, 1, LogLine<"[VerifyKeyword] Exit.">());
    return S_OK;
}
