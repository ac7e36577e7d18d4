// Log texts in this file are contract: hosts and tests match them character for character, typos included.
#include <algorithm>
#include <limits>

#include "common/LogLevel.h"
#include "common/LogLine.h"
#include "engine/KovraWovSDK.h"
#include "engine/KovraWovWrapper.h"
#include "formats/EngineSample.h"
#include "formats/ScoreUnits.h"

// Turns the stored threshold from 1/256 units into an engine score, so that it compares directly
// with what the engine reports; 384 units give 1.5.
float KovraWovWrapper::PredefinedThreshold() const {
    return static_cast<float>(KovraFormats::ScoreFromUnits(detectionParameters.PredefinedKpdThreshold));
}

// The detection flag, frame index and best score belong to the caller and carry over from one call
// to the next, so they must hold sensible values before the first call.
int32_t KovraWovWrapper::GetScores(uint32_t session, std::vector<float>& scores, bool* keywordDetected,
                                   uint64_t* frameIndex, float* bestScore) {
    uint32_t count = static_cast<uint32_t>(scores.size());
    int32_t status = KWoVGetScores(session, scores.data(), &count);
    if (status == KovraWovSdk::StatusBufferTooSmall) {
        // The first call reported the count it needs. New slots start at the lowest float, so one
        // the engine leaves unfilled can neither pass the threshold nor become the best score. The
        // vector stays grown for later calls.
        scores.resize(count, std::numeric_limits<float>::lowest());
        status = KWoVGetScores(session, scores.data(), &count);
    }

    if (status == 0) {
        const float threshold = PredefinedThreshold();
        // Never read past the array, whatever count the engine reports.
        const size_t examined = std::min<size_t>(count, scores.size());
        for (size_t i = 0; i < examined; ++i) {
            const float score = scores[i];
            // Both comparisons are strict, so a score equal to the threshold leaves the flag as it
            // was. The log line appears only on the change from undetected to detected.
            if (!*keywordDetected && score > threshold) {
                *keywordDetected = true;
                // Widened to 64 bits before multiplying, so a long recording does not overflow.
                // With 160-sample frames, index 100 gives 16000 / 16000 = 1 second.
                const float seconds = static_cast<float>(static_cast<uint64_t>(audioFrameSize) * *frameIndex) /
                                      static_cast<float>(KovraFormats::kEngineSampleRate);
                logger->LogFormatted(LogLevel::Detail, 1, "[GetScores] Key phrase detected, KPD score(%f), time (%f).",
                                     static_cast<double>(score), static_cast<double>(seconds));
            } else if (*keywordDetected && score < threshold) {
                *keywordDetected = false;
            }
            // Updated before the break below, so the score that triggers detection still counts
            // towards the best.
            if (score > *bestScore) {
                *bestScore = score;
            }
            if (*keywordDetected) {
                break;
            }
        }
    }

    // Advances on failure too, which keeps the index in step with the audio for later time stamps.
    ++*frameIndex;
    return status;
}

// Adds to the caller's running sum and count, which must be initialised beforehand. A nonzero VAD
// state leaves both untouched and skips the quality read.
int32_t KovraWovWrapper::GetVadQuality(uint32_t session, int64_t* qualitySum, int32_t* qualityCount) {
    int32_t vadState = 0;
    int32_t quality = 0;
    uint32_t count = 1;  // one variable serves both reads

    int32_t status = KWoVGetIntOutput(session, KovraWovSdk::OutputVadState, &vadState, &count);
    if (status != 0) {
        logger->LogWithSdkStatus(LogLevel::WorkedAround, 1, LogLine<"[GetVadQuality] Failed to get VAD output.">(),
                                 status);
    }
    if (vadState == 0) {
        status = KWoVGetIntOutput(session, KovraWovSdk::OutputVadQuality, &quality, &count);
        if (status != 0) {
            logger->LogWithSdkStatus(LogLevel::WorkedAround, 1, LogLine<"[GetVadQuality] Failed to get VAD output.">(),
                                     status);
        }
        *qualitySum += static_cast<int64_t>(quality);
        *qualityCount += 1;
    }
    return status;
}
