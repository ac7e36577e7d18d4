// Log texts in this file are contract: hosts and tests match them character for character, typos included.
#include <algorithm>
#include <limits>
#include <vector>

#include "common/LogLevel.h"
#include "common/LogLine.h"
#include "engine/KovraWovSDK.h"
#include "engine/KovraWovWrapper.h"
#include "formats/EngineSample.h"

namespace {

// Recordings hold 32-bit float samples; this turns byte lengths into sample counts and back.
constexpr uint32_t bytesPerSample = 4;

// Samples from offset on, zero padded past the end of the recording.
void FillFrame(const BYTE* samples, uint32_t sampleCount, uint32_t offset, std::vector<int16_t>& frame) {
    // The comparison keeps the unsigned subtraction from wrapping once the offset is past the end.
    // With 400 samples and frames of 160, offset 320 leaves 80 to convert and 80 to zero.
    const size_t available = offset < sampleCount ? sampleCount - offset : 0;
    const size_t converted = std::min(frame.size(), available);
    if (converted > 0) {
        // The offset is widened before multiplying, so the byte position is not limited to 32 bits
        // in a 64-bit build.
        KovraFormats::FloatBytesToEngineSamples(samples + static_cast<size_t>(offset) * bytesPerSample, converted,
                                                frame.data());
    }
    // The frame is reused, so its tail still holds samples of the previous frame until it is
    // cleared.
    std::fill(frame.begin() + static_cast<std::ptrdiff_t>(converted), frame.end(), int16_t{0});
}

// Unlocks the recording on a way out that did not (an exception from a log call).
class RecordingLock {
public:
    // Takes over a lock that already exists; it must be created only after Lock succeeded.
    explicit RecordingLock(IMFMediaBuffer* recording) : recording(recording) {}
    ~RecordingLock() {
        if (recording != nullptr) {
            recording->Unlock();
        }
    }
    RecordingLock(const RecordingLock&) = delete;
    RecordingLock& operator=(const RecordingLock&) = delete;

    HRESULT Unlock() {
        IMFMediaBuffer* locked = recording;
        // Cleared before the call so that the destructor does not unlock again. For the same
        // reason this may be called only once.
        recording = nullptr;
        return locked->Unlock();
    }

private:
    IMFMediaBuffer* recording;
};

}  // namespace

// Only a failed score size query or a failed lock gives a status other than 0. Feeding, flush and
// unlock errors are logged and the method still returns 0. The caller must preset
// *keywordDetected, since it is read even with scoring off.
int32_t KovraWovWrapper::FeedRecording(uint32_t session, IMFMediaBuffer* recording, int32_t KeywordBytePos,
                                       bool scoreRecording, bool* keywordDetected) {
    logger->Log(LogLevel::Flow, 1, LogLine<"[FeedRecording] Entry.">());

    const float lowest = std::numeric_limits<float>::lowest();
    std::vector<float> scores;
    float bestScore = lowest;
    uint64_t frameIndex = 0;
    int64_t qualitySum = 0;
    int32_t qualityCount = 0;
    // Made once per recording and refilled in place; audioFrameSize is always positive.
    std::vector<int16_t> frame(static_cast<size_t>(audioFrameSize));
    const uint32_t frameSize = static_cast<uint32_t>(audioFrameSize);

    if (scoreRecording) {
        logger->Log(LogLevel::Detail, 1, LogLine<"[FeedRecording] Getting Scores size">());
        uint32_t count = 0;
        // Asked before the recording is locked, so this early return has nothing to unlock.
        const int32_t status = KWoVGetScores(session, nullptr, &count);
        if (status != 0) {
            logger->LogWithSdkStatus(LogLevel::Unusable, 0,
                                     LogLine<"[FeedRecording] Failed to get the scores array size.">(), status);
            return status;
        }
        scores.resize(count, lowest);
    }

    BYTE* samples = nullptr;
    DWORD length = 0;
    const HRESULT locked = recording->Lock(&samples, nullptr, &length);
    if (FAILED(locked)) {
        logger->Log(LogLevel::Unusable, 0,
                    "[FeedRecording] Failed to lock recording. Status = " + std::to_string(locked));
        return KovraWovSdk::StatusUnusableAnswer;
    }
    RecordingLock lock(recording);
    // Division drops an incomplete last sample: 10 bytes give 2 samples. A null pointer counts as
    // an empty recording.
    const uint32_t sampleCount = samples == nullptr ? 0 : length / bytesPerSample;
    logger->Log(LogLevel::Detail, 1,
                "[FeedRecording] Starting feeding frames. Samples to feed: " + std::to_string(sampleCount));

    const int32_t halfPosition = KeywordBytePos / 2;
    uint32_t offset = 0;
    // The end is tested after feeding, so even an empty recording sends one frame of zeros.
    for (;;) {
        FillFrame(samples, sampleCount, offset, frame);
        const int32_t fed = KWoVFeedAudioFrame(session, frame.data(), frameSize);
        if (fed != 0) {
            logger->LogWithSdkStatus(LogLevel::Unusable, 1, LogLine<"[FeedRecording] Failed to feed frames.">(), fed);
            break;
        }
        if (scoreRecording) {
            const int32_t scored = GetScores(session, scores, keywordDetected, &frameIndex, &bestScore);
            // While audio is still being fed, having no scores yet is normal and is not logged.
            if (scored != 0 && scored != KovraWovSdk::StatusNoScores) {
                logger->LogWithSdkStatus(LogLevel::WorkedAround, 1, LogLine<"[FeedRecording] Failed to get scores.">(),
                                         scored);
            }
            const int32_t quality = GetVadQuality(session, &qualitySum, &qualityCount);
            if (quality != 0) {
                logger->LogWithSdkStatus(LogLevel::WorkedAround, 1,
                                         LogLine<"[FeedRecording] Failed to get VAD quality.">(), quality);
            }
            // A detection ends feeding only if the quality of this frame could be read; otherwise
            // the next frame gets its turn.
            if (*keywordDetected && quality == 0) {
                break;
            }
        }
        // The offset is that of the frame just fed. The comparison is strict, so 320 samples in
        // frames of 160 are followed by a third frame of zeros. The 64-bit sum cannot wrap.
        if (static_cast<uint64_t>(offset) + frameSize > sampleCount) {
            break;
        }
        // Stops early at the keyword position. In a long recording with frames of 160 and a
        // position of 1280, half is 640, and the loop ends after the frame at offset 320.
        // Positions of 1 or less turn this off.
        if (halfPosition > 0 && 2 * static_cast<uint64_t>(offset) >= static_cast<uint64_t>(halfPosition)) {
            break;
        }
        offset += frameSize;
    }
    logger->Log(LogLevel::Detail, 1, LogLine<"[FeedRecording] Ended feeding frames">());

    int32_t status = 0;
    do {
        // Runs at least once, even after a failed feed or an early stop, to fetch what the engine
        // still holds. It repeats until a detection or a status other than 0.
        status = KWoVFlush(session);
        if (scoreRecording && status == 0) {
            const int32_t scored = GetScores(session, scores, keywordDetected, &frameIndex, &bestScore);
            if (scored != 0) {
                logger->LogWithSdkStatus(LogLevel::WorkedAround, 1, LogLine<"[FeedRecording] Failed to get scores.">(),
                                         scored);
            }
            // This replaces the flush status, so a failed quality read ends the draining too.
            status = GetVadQuality(session, &qualitySum, &qualityCount);
            if (status != 0) {
                logger->LogWithSdkStatus(LogLevel::WorkedAround, 1,
                                         LogLine<"[FeedRecording] Failed to get VAD quality.">(), status);
            }
        }
    } while (!*keywordDetected && status == 0);
    // Being drained is the expected end and is not logged as a failure.
    if (status != 0 && status != KovraWovSdk::StatusDrained) {
        logger->LogWithSdkStatus(LogLevel::WorkedAround, 1, LogLine<"[FeedRecording] Flush failed.">(), status);
    }

    if (scoreRecording && *keywordDetected) {
        logger->LogFormatted(LogLevel::Detail, 1,
                             "[FeedRecording] Best score(%f), predefined KPD float threshold (%f).",
                             static_cast<double>(bestScore), static_cast<double>(PredefinedThreshold()));
        // The average is a whole number: a sum of 250 over 3 readings gives 83, which passes a
        // threshold of 80 and fails one of 90. Without readings it is 0, which also avoids
        // dividing by zero.
        const int64_t quality = qualityCount > 0 ? qualitySum / qualityCount : 0;
        // "%lu" carries 32 bits, as on Windows.
        logger->LogFormatted(LogLevel::Detail, 1, "[FeedRecording] Recording quality: %lu.",
                             static_cast<unsigned long>(static_cast<uint32_t>(quality)));
        // Compared unsigned, so a negative average never counts as too low.
        if (static_cast<uint64_t>(quality) < static_cast<uint64_t>(detectionParameters.QualityThreshold)) {
            logger->Log(
                LogLevel::Flow, 1,
                LogLine<"[FeedRecording] Recording quality is too low. Returning false as a detection result.">());
            *keywordDetected = false;
        }
    }

    // Unlocked explicitly on the normal path because the status is logged; the destructor would
    // discard it. A failure here does not change the verdict.
    const HRESULT unlocked = lock.Unlock();
    if (FAILED(unlocked)) {
        logger->LogWithStatus(LogLevel::Unusable, 1, LogLine<"[FeedRecording] Failed to unlock recording.">(),
                              unlocked);
    }
    logger->Log(LogLevel::Flow, 1, LogLine<"[FeedRecording] Exit.">());
    return 0;
}
