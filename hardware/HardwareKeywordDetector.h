#pragma once

// A simulated hardware keyword detector. Armed with the block the adapter builds, it runs the
// keyword engine over continuous 16 kHz audio in 10 ms frames and, each time the score passes the
// block's threshold, hands out a result block for the adapter's ParseDetectionResultData.
// After a detection it stays deaf for the package's refractory period, so one utterance fires once.
// A hit's block is handed out with the frame whose score passed the threshold, and carries that
// score: the hit is known then, and a wake word that answers late feels broken.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "hardware/ArmingBlock.h"
#include "hardware/ResultBlock.h"

namespace KovraHardware {

struct ArmResult {
    ArmingCheck check = ArmingCheck::Accepted;
    int32_t engineStatus = 0;  // the engine's status when it refused the session or the model
    bool Armed() const { return check == ArmingCheck::Accepted && engineStatus == 0; }
};

using ResultBlocks = std::vector<std::vector<uint8_t>>;

class HardwareKeywordDetector {
public:
    explicit HardwareKeywordDetector(const GUID& supportedPatternType);
    ~HardwareKeywordDetector();
    HardwareKeywordDetector(const HardwareKeywordDetector&) = delete;
    HardwareKeywordDetector& operator=(const HardwareKeywordDetector&) = delete;

    // Checks the block and opens an engine session with its model; audio time restarts at 0.
    ArmResult Arm(std::span<const uint8_t> block);
    bool IsArmed() const { return session != 0; }
    void Disarm();

    // Continuous audio, any number of samples per call; the blocks of detections completed so
    // far are appended to `results`. Returns 0, or the engine's status when feeding failed.
    int32_t Feed(std::span<const float> samples, ResultBlocks& results);
    // End of the audio: the last partial frame is padded and the engine drained.
    int32_t Finish(ResultBlocks& results);

    // The threshold the detector judges by: the block's, unless overridden (1/256 units). An
    // override set before arming holds for every arming until it is cleared.
    void OverrideThreshold(std::optional<int32_t> threshold);
    int32_t KpdThreshold() const { return kpdThreshold; }

    // Called with every frame's score and the sample count at the frame's end.
    using ScoreObserver = std::function<void(uint64_t endSample, float score)>;
    void ObserveScores(ScoreObserver observer) { scoreObserver = std::move(observer); }
    uint64_t SamplesFed() const { return samplesFed; }

private:
    int32_t FeedFrame(ResultBlocks& results);
    int32_t CollectScores(ResultBlocks& results);
    void TrackVoiceActivity();
    void Judge(float score, ResultBlocks& results);

    GUID patternType;
    uint32_t session = 0;
    int32_t kpdThreshold = 0;
    int32_t armedThreshold = 0;
    std::optional<int32_t> thresholdOverride;
    ScoreObserver scoreObserver;
    uint32_t refractoryFrames = 0;
    uint32_t frameSize = 160;

    std::vector<int16_t> frame;
    size_t frameFill = 0;
    std::vector<float> scores;
    uint64_t samplesFed = 0;
    uint64_t framesFed = 0;
    uint64_t framesScored = 0;
    uint32_t refractoryLeft = 0;
    bool inSpeech = false;
    uint64_t speechOnsetFrame = 0;
};

}  // namespace KovraHardware
