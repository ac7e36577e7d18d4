// Log texts in this file are contract: hosts and tests match them character for character, typos included.
#include "common/LogLevel.h"
#include "common/LogLine.h"
#include "engine/KovraWovWrapper.h"

#include "engine/KovraWovSDK.h"

// Prepares, opens and closes the engine sessions that the wrapper's operations run in, and learns
// the audio frame size from the engine. Initialize asks for that size through a short-lived
// session of its own; VerifyKeyword later gets a full session from InitializeSession and hands it
// back to CloseSession. Engine statuses travel up unchanged until a public method turns them into
// an HRESULT. The constructor calls no engine function and keeps the parameters and logger as
// plain pointers that the wrapper never deletes, so both must outlive it.
KovraWovWrapper::KovraWovWrapper(EnrollmentParameters* parameters, KOVRA_WOV_DETECTION_PARAMETERS detectionParameters,
                                 IKovraKeywordDetectorLogger* logger, int sdkLoggerLevel,
                                 const std::string& firmwareConstraints)
    : enrollmentParameters(parameters),
      detectionParameters(detectionParameters),
      logger(logger),
      firmwareConstraints(firmwareConstraints),
      sdkLoggerLevel(sdkLoggerLevel) {}

// On failure audioFrameSize keeps its former value, 150 at first, because GetAudioFrameSize writes
// only a size it accepts. Two lines are then logged: the specific one from there, then this
// general one.
int32_t KovraWovWrapper::UpdateAudioFrameSize() {
    const int32_t status = GetAudioFrameSize(&audioFrameSize);
    if (status != 0) {
        logger->LogWithSdkStatus(LogLevel::Failure, 0, LogLine<"[Initialization] Getting frame audio size failed">(),
                                 status);
    }
    return status;
}

// Every non-zero status becomes E_FAIL, so the engine's own number survives only in the log.
HRESULT KovraWovWrapper::Initialize() { return UpdateAudioFrameSize() == 0 ? S_OK : E_FAIL; }

// The first failing step ends the sequence. A failure before KWoVInitSession leaves *session
// untouched, so the caller must pass in a 0 for CloseSession to recognise that nothing was opened.
int32_t KovraWovWrapper::InitializeSession(uint32_t* session) {
    logger->Log(LogLevel::Flow, 1, LogLine<"[InitializeSession] Entry.">());

    int32_t status = KWoVSetAttribute(KovraWovSdk::AttributeFirmwareConstraints, firmwareConstraints.c_str());
    if (status != 0) {
        logger->LogWithSdkStatus(LogLevel::Failure, 1,
                                 LogLine<"[InitializeSession] Failed to set attribute - firmware constraints.">(),
                                 status);
        return status;
    }
    // The attribute is passed as text: level 3 goes in as "3".
    const std::string logLevel = std::to_string(sdkLoggerLevel);
    status = KWoVSetAttribute(KovraWovSdk::AttributeLogLevel, logLevel.c_str());
    if (status != 0) {
        logger->LogWithSdkStatus(LogLevel::Failure, 1,
                                 LogLine<"[InitializeSession] Failed to set attribute - log level.">(), status);
        return status;
    }
    // The models stay owned by enrollmentParameters; the engine gets a bare pointer without a
    // length.
    status = KWoVSetBinAttribute(KovraWovSdk::BinAttributeAcousticModel, enrollmentParameters->acousticModel.get());
    if (status != 0) {
        logger->LogWithSdkStatus(LogLevel::Failure, 1,
                                 LogLine<"[InitializeSession] Failed to set attribute - acoustic model.">(), status);
        return status;
    }
    status = KWoVSetBinAttribute(KovraWovSdk::BinAttributeZnormPopulation, enrollmentParameters->znormPopulation.get());
    if (status != 0) {
        logger->LogWithSdkStatus(LogLevel::Failure, 1,
                                 LogLine<"[InitializeSession] Failed to set attribute - ZNorm population.">(), status);
        return status;
    }
    status = KWoVInitSession(session);
    if (status != 0) {
        logger->LogWithSdkStatus(LogLevel::Failure, 1, LogLine<"[InitializeSession] Failed to initialize session.">(),
                                 status);
        return status;
    }
    // From here on *session is live, and an early return leaves it open for the caller to close.
    status = KWoVInit(*session, KovraWovSdk::ComponentVad);
    if (status != 0) {
        logger->LogWithSdkStatus(LogLevel::Failure, 1, LogLine<"[InitializeSession] Failed to initialize VAD.">(),
                                 status);
        return status;
    }
    status = KWoVInit(*session, KovraWovSdk::ComponentKpd);
    if (status != 0) {
        logger->LogWithSdkStatus(LogLevel::Failure, 1, LogLine<"[InitializeSession] Failed to initialize KPD.">(),
                                 status);
        return status;
    }

    // Every non-zero status has returned by now, so this line always ends in "Status: 0".
    logger->Log(LogLevel::Flow, 1, "[InitializeSession] Exit. Status: " + std::to_string(status));
    return 0;
}

// A session that never opened gets no close line either. Calling this twice on the same variable
// would destroy the session twice.
void KovraWovWrapper::CloseSession(uint32_t* session) {
    if (*session == 0) {
        return;
    }
    logger->Log(LogLevel::Flow, 1, LogLine<"[CloseSession] Entry.">());
    KWoVDestroySession(*session);
}

// Forget comes last: without it the destructor would destroy the session again, and if the log
// call throws, the session is still owned and the destructor ends it.
void KovraWovWrapper::CloseSession(OwnedSession& session) {
    CloseSession(session.Address());
    session.Forget();
}

// Sets no attributes or models, unlike InitializeSession. Any non-zero return means *frameSize was
// not written.
int32_t KovraWovWrapper::GetAudioFrameSize(int32_t* frameSize) {
    OwnedSession handle;
    int32_t status = KWoVInitSession(handle.Address());
    if (status != 0) {
        logger->LogWithSdkStatus(LogLevel::Failure, 1, LogLine<"[InitializeSession] Failed to initialize session.">(),
                                 status);
        return status;
    }

    // The first call passes no buffer and only learns how many values there are. Anything but one
    // is refused, since the second call writes into a single int32_t.
    uint32_t count = 0;
    status = KWoVGetIntOutput(handle.Get(), KovraWovSdk::OutputFrameSize, nullptr, &count);
    if (status != 0) {
        logger->LogWithSdkStatus(LogLevel::Unusable, 1,
                                 LogLine<"[GetAudioFrameSize] Failed to get size of audio frame.">(), status);
    } else if (count != 1) {
        logger->Log(LogLevel::Unusable, 1, LogLine<"[GetAudioFrameSize] Unexpected behavior of SDK API.">());
        // The engine reported 0 here, so the status must be replaced or the caller would take the
        // size as valid.
        status = KovraWovSdk::StatusUnusableAnswer;
    } else {
        int32_t value = 0;
        status = KWoVGetIntOutput(handle.Get(), KovraWovSdk::OutputFrameSize, &value, &count);
        // Starting value at 0 means an answer the engine never wrote is refused too. For example,
        // -5, 0 and 16001 give StatusUnusableAnswer, while 1 and 16000 are stored.
        if (status != 0) {
            logger->LogWithSdkStatus(LogLevel::Unusable, 1,
                                     LogLine<"[GetAudioFrameSize] Failed to get size of audio frame.">(), status);
        } else if (value < 0) {
            logger->Log(LogLevel::Unusable, 1, LogLine<"[GetAudioFrameSize] Audio frame size is negative value.">());
            status = KovraWovSdk::StatusUnusableAnswer;
        } else if (value == 0) {
            // Feeding could never advance through a recording with empty frames.
            logger->Log(LogLevel::Unusable, 1, LogLine<"[GetAudioFrameSize] Audio frame size is zero value.">());
            status = KovraWovSdk::StatusUnusableAnswer;
        } else if (value > kMaxAudioFrameSize) {
            // No engine's frame is that long; the frame array would be sized by it on every call.
            logger->Log(LogLevel::Unusable, 1, LogLine<"[GetAudioFrameSize] Audio frame size is too large value.">());
            status = KovraWovSdk::StatusUnusableAnswer;
        } else {
            *frameSize = value;
        }
    }

    // Every outcome after a successful open meets here, so the session ends once, without a close
    // line.
    handle.Destroy();
    return status;
}
