// Log texts in this file are contract: hosts and tests match them character for character, typos included.
#include <cstring>
#include <new>

#include "common/LogLevel.h"
#include "common/LogLine.h"
#include "engine/KovraWovSDK.h"
#include "engine/KovraWovWrapper.h"
#include "formats/EngineImage.h"

namespace {

// The engine's images declare their size at offset 8; the phrase model comes without a length.
uint32_t PhraseModelSize(const void* phraseModel) {
    return KovraFormats::DeclaredEngineImageSize(static_cast<const uint8_t*>(phraseModel));
}

}  // namespace

// Enrolment and packaging share one session: the recordings become a phrase model, the model is
// set back into the session, and the LPE data is fetched in two calls, first its size and then its
// bytes. The caller owns the new[] buffer. Failures before the allocation leave both outputs
// untouched.
HRESULT KovraWovWrapper::TrainModel(IMFMediaBuffer* const* Recordings, uint32_t RecordingCount,
                                    const int32_t* KeywordBytePos, uint8_t** modelBuffer, uint32_t* modelSize) {
    OwnedSession session;
    int32_t status = InitializeSession(session.Address());
    if (status != 0) {
        logger->LogWithSdkStatus(LogLevel::Failure, 1, LogLine<"[TrainModel] Failed to initialize session.">(), status);
        // Initialization can fail before or after the engine made the session. CloseSession does
        // nothing for a handle of 0, so one call covers both cases.
        CloseSession(session);
        return E_FAIL;
    }

    void* phraseModel = nullptr;
    status = Enroll(session.Address(), Recordings, RecordingCount, KeywordBytePos, &phraseModel);
    if (status != 0) {
        // Enroll has already logged the step that failed, so only the close and exit lines follow.
        // The engine status reaches the log, while the caller sees just E_FAIL.
        return CloseTraining(session, status, E_FAIL);
    }
    logger->LogWithSdkStatus(LogLevel::Detail, 1, LogLine<"[TrainModel] Enrollment finalized.">(), status);
    logger->LogFormatted(LogLevel::Detail, 1, "[TrainModel] Phrase model size: %u.",
                         static_cast<unsigned>(PhraseModelSize(phraseModel)));

    // From here on a failure destroys the session directly, without the close and exit lines.
    status = KWoVSetModel(session.Get(), phraseModel);
    if (status != 0) {
        logger->LogWithSdkStatus(LogLevel::Failure, 1, LogLine<"[TrainModel] Failed to set keyphrase model.">(),
                                 status);
        session.Destroy();
        return E_FAIL;
    }
    uint32_t size = 0;
    // With a null buffer the call only reports how many bytes the data needs.
    status = KWoVPrepareLpeData(session.Get(), nullptr, &size);
    if (status != 0) {
        logger->LogWithSdkStatus(LogLevel::Failure, 1, LogLine<"[TrainModel] Failed to prepare LPE data.">(), status);
        session.Destroy();
        return E_FAIL;
    }
    logger->LogFormatted(LogLevel::Detail, 1, "[TrainModel] Created LPE data size: %u.", static_cast<unsigned>(size));

    // The nothrow form turns a failed allocation into a null pointer, which is logged and returned
    // as E_OUTOFMEMORY; a plain new would leave by exception.
    uint8_t* buffer = new (std::nothrow) uint8_t[size];
    *modelBuffer = buffer;
    if (buffer == nullptr) {
        logger->Log(LogLevel::Unusable, 1, LogLine<"[TrainModel] Failed to allocate memory for model data.">());
        session.Destroy();
        return E_OUTOFMEMORY;
    }
    // The size handed out is the queried one, whatever the filling call writes back.
    *modelSize = size;
    status = KWoVPrepareLpeData(session.Get(), buffer, &size);
    if (status != 0) {
        // The buffer stays handed out; the caller releases it.
        logger->LogWithSdkStatus(LogLevel::Failure, 1, LogLine<"KWoVPrepareLpeData failed!">(), status);
        session.Destroy();
        return E_FAIL;
    }
    // The status is 0 by now, so the exit line reports success.
    return CloseTraining(session, status, S_OK);
}

// The steps must run in this order: start, feed, finalize. The first status other than 0 ends the
// enrolment and is returned as it is. Closing the session is left to TrainModel, which owns it.
int32_t KovraWovWrapper::Enroll(uint32_t* session, IMFMediaBuffer* const* Recordings, uint32_t RecordingCount,
                                const int32_t* KeywordBytePos, void** phraseModel) {
    int32_t status = KWoVStartEnrollment(*session);
    if (status != 0) {
        logger->LogWithSdkStatus(LogLevel::Failure, 1, LogLine<"[TrainModel] Failed to start enrollment.">(), status);
        return status;
    }
    logger->Log(LogLevel::Flow, 1, LogLine<"[TrainModel] Starting feeding data to WovSDK">());
    status = FeedRecordingsForEnrollment(session, Recordings, RecordingCount, KeywordBytePos);
    if (status != 0) {
        logger->LogWithSdkStatus(LogLevel::Failure, 1, LogLine<"[TrainModel] Failed to feed recordings.">(), status);
        return status;
    }
    status = KWoVFinalizeEnrollment(*session, phraseModel);
    // The replaced status falls into the failure branch below, so TrainModel never receives a null
    // model along with 0.
    if (status == 0 && *phraseModel == nullptr) {
        // A success without a model would be read at offset 8.
        status = KovraWovSdk::StatusUnusableAnswer;
    }
    if (status != 0) {
        logger->LogWithSdkStatus(LogLevel::Failure, 1, LogLine<"[TrainModel] Failed to finalize enrollment.">(),
                                 status);
    }
    return status;
}

HRESULT KovraWovWrapper::CloseTraining(OwnedSession& session, int32_t status, HRESULT result) {
    // Closing comes first so that the exit line is the last one in the log. The status is only
    // logged; the result is chosen by the caller and can be a failure.
    CloseSession(session);
    logger->LogWithSdkStatus(LogLevel::Flow, 1, LogLine<"[TrainModel] Exit.">(), status);
    return result;
}

int32_t KovraWovWrapper::FeedRecordingsForEnrollment(uint32_t* session, IMFMediaBuffer* const* Recordings,
                                                     uint32_t RecordingCount, const int32_t* KeywordBytePos) {
    logger->Log(LogLevel::Flow, 1, LogLine<"[FeedRecordingsForEnrollment] Entry.">());
    int32_t status = 0;
    // Counting starts at 1 because the number appears in the log; the arrays are read at i - 1.
    // With no recordings the loop is skipped and the status stays 0.
    for (uint32_t i = 1; i <= RecordingCount; ++i) {
        const std::string recording = "[FeedRecordingsForEnrollment] Recording " + std::to_string(i);
        logger->Log(LogLevel::Detail, 1, recording);

        // Each recording is its own utterance, started and finalized around the feeding. A failed
        // start returns at once without the exit line, unlike a failed feed, which leaves the loop
        // and still logs it.
        status = KWoVStartEnrollmentUtterance(*session, 0);
        if (status != 0) {
            logger->LogWithSdkStatus(LogLevel::Failure, 1,
                                     LogLine<"[FeedRecordingsForEnrollment] Failed to start utterance enrollment.">(),
                                     status);
            return status;
        }
        // Scoring is off, so FeedRecording does not set this flag, yet its drain loop reads it. It
        // has to start as false, or draining would stop after a single flush.
        bool detected = false;
        status = FeedRecording(*session, Recordings[i - 1], KeywordBytePos[i - 1], false, &detected);
        if (status != 0) {
            logger->LogWithSdkStatus(LogLevel::Unusable, 1,
                                     LogLine<"[FeedRecordingsForEnrollment] Failed to feed recording.">(), status);
            break;
        }
        // A failed finalisation is overwritten by the next recording's steps; only the last one counts.
        status = KWoVFinalizeEnrollmentUtterance(*session);
        if (status != 0) {
            logger->LogWithSdkStatus(LogLevel::Unusable, 1, LogLine<"KWoVFinalizeEnrollmentUtterance failed!">(),
                                     status);
        }
        logger->Log(LogLevel::Detail, 1, recording + " was sent");
    }
    logger->Log(LogLevel::Flow, 1, LogLine<"[FeedRecordingsForEnrollment] Exit.">());
    return status;
}
