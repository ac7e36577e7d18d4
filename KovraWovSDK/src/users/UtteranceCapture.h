#pragma once

// Keeps the features of one enrolment utterance and turns them into a take: the network runs
// over the whole utterance at once (faster than frame by frame), then the VAD-trimmed part
// becomes the template and, with some context, the probe of the leave-one-out check.

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "detector/DetectorScore.h"
#include "detector/Network.h"
#include "core/Status.h"

namespace Kwov {

struct EnrollmentTake {
    std::vector<float> trimmed;  // the template's stretch: full rate unit embeddings, frames x dims
    std::vector<float> probe;    // full rate unit embeddings, frames x dims
    std::vector<float> probeZDet;
    std::vector<float> voice;  // the utterance's speaker profile (SpeakerProfile.h)
    uint32_t dims = 0;         // the width of the trunk that made the embeddings
};

class UtteranceCapture {
public:
    static constexpr uint32_t kMaxFrames = 600;
    static constexpr uint32_t kTrimMargin = 3;
    static constexpr uint32_t kProbeContext = 30;

    void Clear() { frames_.clear(); }
    void Push(const float* features, uint32_t bands, bool rawSpeech);
    // EnrollmentFailed when no frame held speech. head and score may be null (no detector).
    Status Finish(uint32_t maxTemplateFrames, const Trunk& trunk, const Head* head, DetectorScore* score,
                  EnrollmentTake& out) const;
    size_t Frames() const { return frames_.size(); }

private:
    struct Frame {
        std::vector<float> features;
        bool speech;
    };
    std::deque<Frame> frames_;
};

}  // namespace Kwov
