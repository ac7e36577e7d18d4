#pragma once

#include <windows.h>
#include <mfidl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "KeywordDetectorAdapter.h"
#include "engine/OwnedSession.h"

// Drives the keyword engine for one language: every operation opens its own engine session,
// prepared with this wrapper's attributes and models, and destroys it before returning.
// Non-virtual steps return engine statuses (0 is success); 11 marks an engine answer the wrapper
// cannot use and a recording it cannot lock.
class KovraWovWrapper final : public KeywordDetectorAdapterImplementation::IKovraWovWrapper {
public:
    KovraWovWrapper(EnrollmentParameters* parameters, KOVRA_WOV_DETECTION_PARAMETERS detectionParameters,
                    IKovraKeywordDetectorLogger* logger, int sdkLoggerLevel, const std::string& firmwareConstraints);
    ~KovraWovWrapper() override = default;

    KovraWovWrapper(const KovraWovWrapper&) = delete;
    KovraWovWrapper& operator=(const KovraWovWrapper&) = delete;

    HRESULT Initialize() override;
    HRESULT VerifyKeyword(IMFMediaBuffer* Recording, int32_t KeywordBytePos, bool* keywordDetected) override;
    HRESULT TrainModel(IMFMediaBuffer* const* Recordings, uint32_t RecordingCount, const int32_t* KeywordBytePos,
                       uint8_t** modelBuffer, uint32_t* modelSize) override;

    // Asks the engine for its frame size and stores it; logs the "[Initialization]" line on failure.
    int32_t UpdateAudioFrameSize();

    // Sets the engine attributes and models and opens a session with VAD and KPD. The handle is
    // written as soon as the engine made it, so after a failure the caller closes it.
    int32_t InitializeSession(uint32_t* session);
    // Destroys the session when the handle is not 0; the handle itself is left as it is.
    void CloseSession(uint32_t* session);
    // The largest frame size taken from the engine: one second of 16 kHz audio.
    static constexpr int32_t kMaxAudioFrameSize = 16000;

    // Frame size from a throw-away session; written only when usable (1 to kMaxAudioFrameSize).
    int32_t GetAudioFrameSize(int32_t* frameSize);

    // Feeds one recording as 16-bit frames and drains the engine; with scoring on, also judges
    // scores and VAD quality into *keywordDetected.
    int32_t FeedRecording(uint32_t session, IMFMediaBuffer* recording, int32_t KeywordBytePos, bool scoreRecording,
                          bool* keywordDetected);
    int32_t GetScores(uint32_t session, std::vector<float>& scores, bool* keywordDetected, uint64_t* frameIndex,
                      float* bestScore);
    int32_t GetVadQuality(uint32_t session, int64_t* qualitySum, int32_t* qualityCount);

    // One enrolment utterance per recording; the status of the last engine step.
    int32_t FeedRecordingsForEnrollment(uint32_t* session, IMFMediaBuffer* const* Recordings, uint32_t RecordingCount,
                                        const int32_t* KeywordBytePos);

private:
    // The predefined KPD threshold in score units (the record holds 1/256 units).
    float PredefinedThreshold() const;
    // Training steps up to the finalised phrase model; failures are logged here.
    int32_t Enroll(uint32_t* session, IMFMediaBuffer* const* Recordings, uint32_t RecordingCount,
                   const int32_t* KeywordBytePos, void** phraseModel);
    // CloseSession for an owned session, which then owns nothing.
    void CloseSession(OwnedSession& session);
    // The normal end of training: close line, session destroyed, exit line with the status.
    HRESULT CloseTraining(OwnedSession& session, int32_t status, HRESULT result);

    EnrollmentParameters* enrollmentParameters;
    KOVRA_WOV_DETECTION_PARAMETERS detectionParameters;
    IKovraKeywordDetectorLogger* logger;
    int32_t audioFrameSize = 150;
    std::string firmwareConstraints;
    int32_t sdkLoggerLevel;
};
