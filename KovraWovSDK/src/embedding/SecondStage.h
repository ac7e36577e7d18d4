#pragma once

// A second opinion for a predefined keyphrase: a frozen speech embedding trained on real speech
// and a small head over its last embeddings. The detector is trained on synthetic voices only;
// the embedding has heard people, so together they find more of the voices the detector never
// heard. It runs only while the detector's held z-score reaches the gate, which keeps its cost
// to the moments that might become a detection, and adds the head's z-score to it.

#include <cstdint>
#include <memory>
#include <vector>

#include "embedding/EmbeddingMel.h"
#include "embedding/EmbeddingStream.h"
#include "detector/ScoreHold.h"
#include "embedding/SecondStageModel.h"

namespace Kwov {

class SecondStage {
public:
    // model must pass both Validate checks, SlidesOver and WindowInBounds; holdFrames as DETC's.
    SecondStage(std::shared_ptr<const SecondStageModel> model, uint32_t holdFrames);

    void Reset();
    // One hop of samples and the detector's z-score for it; returns the keyphrase's score.
    float Step(const int16_t* hop, float zDet);

private:
    float* RingFrame(int64_t frame);
    // The stream's frames from fed_ up to `last` into the ring, from the samples: only while the
    // stage is open, so that the detector's quiet stretches cost no mel at all.
    void MelUpTo(int64_t last);
    // Those of embeddings first .. latest not yet in their slots, from the ring of frames.
    void Embeddings(int64_t first, int64_t latest);
    float HeadScore(int64_t latest);

    std::shared_ptr<const SecondStageModel> model_;
    EmbeddingMel mel_;
    // The mel frame of digital silence: the lead's, and a recording's own; the stream copies
    // the rows it alone decides.
    std::vector<float> silentFrame_;
    EmbeddingStream stream_;
    ScoreHold held_;
    uint32_t bands_, hop_, fftSize_, inputFrames_, step_, window_, leadHops_, ringFrames_;
    // The last samples, sample n at (n % its size): those of the ring's oldest frame on. Counted
    // from the stream's start, the lead's digital silence included.
    std::vector<int16_t> sampleRing_;
    int64_t samples_ = 0;
    std::vector<float> frameSamples_;
    // Up to ringFrames_ mel frames before melDone_, frame f at (f % ringFrames_).
    std::vector<float> melRing_;
    int64_t melDone_ = 0;
    // The last window_ embeddings, embedding k at (k % window_). The stream's next embedding is
    // next_ (those before it, from its restart on, are in their slots); fed_ is its next frame.
    std::vector<float> embeddings_;
    std::vector<const float*> windowOrder_;  // the window's embeddings, oldest first
    int64_t next_ = -1, fed_ = 0;
    int64_t headAt_ = -1;
    float zHead_ = 0.0f;
    std::vector<float> hiddenA_, hiddenB_;
};

}  // namespace Kwov
