/*
 * Cuts float audio into engine frames and turns the engine's scores into result blocks. Arm opens
 * the session and restarts the counters; without it Feed and Finish return an error status. Each
 * full frame goes through FeedFrame to the engine, then TrackVoiceActivity notes where speech
 * began, and CollectScores passes the new scores to Judge. Finish sends the partial frame and
 * repeats the last two steps for every flush. Fed and scored frames are counted apart, because
 * scores need not arrive with the frame just fed.
 */
#include "hardware/HardwareKeywordDetector.h"

#include <algorithm>

#include "engine/KovraWovSDK.h"
#include "formats/EngineSample.h"
#include "formats/ScoreUnits.h"
#include "hardware/PackageConstants.h"
#include "hardware/ResultBlock.h"

namespace KovraHardware {

namespace {
// At 16 kHz this is 160 samples.
constexpr uint32_t kDefaultFrameSize = KovraFormats::kEngineSampleRate / 100;  // 10 ms
// A keyword's start is where its run of speech began, but never further back than this:
// in continuous speech the run may hold far more than the phrase.
constexpr uint64_t kLongestKeywordSamples = KovraFormats::kEngineSampleRate * 3 / 2;
}  // namespace

HardwareKeywordDetector::HardwareKeywordDetector(const GUID& supportedPatternType)
    : patternType(supportedPatternType) {}

HardwareKeywordDetector::~HardwareKeywordDetector() { Disarm(); }

// A session of 0 means unarmed, so repeated calls, and the destructor after them, destroy a
// session only once.
void HardwareKeywordDetector::Disarm() {
    if (session != 0) {
        KWoVDestroySession(session);
        session = 0;
    }
}

ArmResult HardwareKeywordDetector::Arm(std::span<const uint8_t> block) {
    // The old session goes before the block is checked, so a refused block leaves the detector
    // unarmed instead of running the previous model.
    Disarm();
    ArmingPattern pattern;
    ArmResult result;
    result.check = ReadArmingBlock(block, patternType, pattern);
    if (result.check != ArmingCheck::Accepted) {
        return result;
    }

    // The handle stays local until the model is accepted, so IsArmed cannot report a session that
    // is only half set up; a refused model has its session destroyed here.
    uint32_t handle = 0;
    result.engineStatus = KWoVInitSession(&handle);
    if (result.engineStatus != 0) {
        return result;
    }
    // The package carries its own front end and detector: no engine-wide model is needed.
    result.engineStatus = KWoVSetModel(handle, pattern.model.data());
    if (result.engineStatus != 0) {
        KWoVDestroySession(handle);
        return result;
    }
    int32_t hop = 0;
    uint32_t count = 1;
    // Only a single positive value is taken as the hop. Judge multiplies frame indexes by
    // frameSize, so a size other than the engine's hop would shift every reported time.
    if (KWoVGetIntOutput(handle, KovraWovSdk::OutputFrameSize, &hop, &count) == 0 && count == 1 && hop > 0) {
        frameSize = static_cast<uint32_t>(hop);
    } else {
        frameSize = kDefaultFrameSize;
    }

    session = handle;
    armedThreshold = pattern.kpdThreshold;
    kpdThreshold = thresholdOverride.value_or(armedThreshold);
    refractoryFrames = ReadPackageConstants(pattern.model).refractoryFrames;
    frame.assign(frameSize, 0);
    frameFill = 0;
    scores.clear();
    samplesFed = 0;
    framesFed = 0;
    framesScored = 0;
    refractoryLeft = 0;
    inSpeech = false;
    speechOnsetFrame = 0;
    return result;
}

// Applies from the next judged score, even in the middle of a session. With an armed threshold of
// 128, an override of 200 judges by 200, and clearing it brings back 128.
void HardwareKeywordDetector::OverrideThreshold(std::optional<int32_t> threshold) {
    thresholdOverride = threshold;
    kpdThreshold = thresholdOverride.value_or(armedThreshold);
}

int32_t HardwareKeywordDetector::Feed(std::span<const float> samples, ResultBlocks& results) {
    if (session == 0) {
        return KovraWovSdk::StatusUnusableAnswer;
    }
    for (float sample : samples) {
        frame[frameFill++] = KovraFormats::FloatToEngineSample(sample);
        ++samplesFed;
        if (frameFill == frame.size()) {
            // Reset before the engine call: if that fails and Feed returns early, the next sample
            // must still land inside the frame. The samples left in this call are then dropped.
            frameFill = 0;
            if (const int32_t status = FeedFrame(results); status != 0) {
                return status;
            }
        }
    }
    return 0;
}

int32_t HardwareKeywordDetector::Finish(ResultBlocks& results) {
    if (session == 0) {
        return KovraWovSdk::StatusUnusableAnswer;
    }
    if (frameFill > 0) {
        // The engine pads a partial hop itself when it is flushed.
        const int32_t status = KWoVFeedAudioFrame(session, frame.data(), static_cast<uint32_t>(frameFill));
        // Cleared even on failure, so the same samples are not sent twice. framesFed is not raised
        // here; the loop below counts a frame for each successful flush.
        frameFill = 0;
        if (status != 0) {
            return status;
        }
    }
    for (;;) {
        const int32_t status = KWoVFlush(session);
        if (status == KovraWovSdk::StatusDrained) {
            return 0;
        }
        if (status != 0) {
            return status;
        }
        ++framesFed;
        TrackVoiceActivity();
        if (const int32_t scored = CollectScores(results); scored != 0) {
            return scored;
        }
    }
}

int32_t HardwareKeywordDetector::FeedFrame(ResultBlocks& results) {
    const int32_t status = KWoVFeedAudioFrame(session, frame.data(), static_cast<uint32_t>(frame.size()));
    if (status != 0) {
        return status;
    }
    ++framesFed;
    TrackVoiceActivity();
    return CollectScores(results);
}

void HardwareKeywordDetector::TrackVoiceActivity() {
    int32_t state = 1;
    uint32_t count = 1;
    // A failed query leaves the previous speech state standing, so it cannot start a false onset.
    if (KWoVGetIntOutput(session, KovraWovSdk::OutputVadState, &state, &count) != 0 || count != 1) {
        return;
    }
    const bool speech = state == 0;
    if (speech && !inSpeech) {
        // framesFed already includes the current frame, hence the minus one: speech first seen in
        // the fifth frame gives index 4, or sample 640 with a hop of 160.
        speechOnsetFrame = framesFed - 1;
    }
    inSpeech = speech;
}

int32_t HardwareKeywordDetector::CollectScores(ResultBlocks& results) {
    // The buffer is kept between calls, so a second query is needed only while it is empty or too
    // small. Arm clears it, and sizing starts over for the new session.
    uint32_t count = static_cast<uint32_t>(scores.size());
    int32_t status = KWoVGetScores(session, scores.empty() ? nullptr : scores.data(), &count);
    if (scores.empty() && status == 0) {
        status = KovraWovSdk::StatusBufferTooSmall;  // the null query only sized the array
    }
    if (status == KovraWovSdk::StatusBufferTooSmall) {
        // At least one element, so the next call does not take the buffer for an unsized one.
        scores.resize(std::max<uint32_t>(count, 1));
        count = static_cast<uint32_t>(scores.size());
        status = KWoVGetScores(session, scores.data(), &count);
    }
    // Having no score yet is normal, not a failure.
    if (status == KovraWovSdk::StatusNoScores) {
        return 0;
    }
    if (status != 0) {
        return status;
    }
    for (uint32_t i = 0; i < count && i < scores.size(); ++i) {
        Judge(scores[i], results);
    }
    return 0;
}

void HardwareKeywordDetector::Judge(float score, ResultBlocks& results) {
    const uint64_t frameIndex = framesScored++;
    // The padding of the last frame is not audio. With 1000 samples fed and a hop of 160, the
    // seventh frame would end at 1120 and is cut to 1000.
    const uint64_t endSample = std::min<uint64_t>((frameIndex + 1) * frameSize, samplesFed);
    // Called ahead of the refractory test, so the observer also sees scores that cannot fire.
    if (scoreObserver) {
        scoreObserver(endSample, score);
    }
    // Strictly above, as verification judges: a score equal to the threshold does not fire.
    const bool above = score > static_cast<float>(KovraFormats::ScoreFromUnits(kpdThreshold));
    // Counts down once per score, whether high or low: a value of 100 ignores the next 100 scores,
    // one second at a 160-sample hop.
    if (refractoryLeft > 0) {
        --refractoryLeft;
        return;
    }
    if (!above) {
        return;
    }
    // The crossing is the decision: the engine's score is held at its peak for a while, so waiting
    // for a higher one would only make the hit late.
    uint64_t startSample = speechOnsetFrame * frameSize;
    // An onset can lie at or past the end of the scored frame when scores lag behind the audio;
    // testing that first also keeps the unsigned subtraction from wrapping. At 16 kHz the limit is
    // 24000 samples, so an end of 40000 with an onset of 8000 starts at 16000.
    if (startSample >= endSample || endSample - startSample > kLongestKeywordSamples) {
        startSample = endSample > kLongestKeywordSamples ? endSample - kLongestKeywordSamples : 0;
    }
    DetectionReport hit;
    hit.keywordStart = SamplesToHundredNanoseconds(startSample);
    hit.keywordEnd = SamplesToHundredNanoseconds(endSample);
    hit.score = score;
    results.push_back(WriteResultBlock(patternType, hit));
    refractoryLeft = refractoryFrames;
}

}  // namespace KovraHardware
