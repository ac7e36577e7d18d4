/*
 * Buffers feature frames with their speech flags, then computes what a take needs in one pass.
 * Finish finds the speech from the flags, widens it into two nested ranges, the template's and the
 * larger probe's, and runs the trunk over the probe plus a lead-in. Both outputs are cut from that
 * one matrix, whose column 0 is buffer frame first. The speaker profile comes from the raw
 * features of the whole buffer instead.
 */
#include "users/UtteranceCapture.h"

#include <algorithm>

#include "users/SpeakerProfile.h"
#include "users/UserScorer.h"

namespace Kwov {

void UtteranceCapture::Push(const float* features, uint32_t bands, bool rawSpeech) {
    // A full buffer drops its oldest frame, so Finish sees at most the newest 600.
    if (frames_.size() == kMaxFrames) frames_.pop_front();
    frames_.push_back({std::vector<float>(features, features + bands), rawSpeech});
}

// Both failures return before out is written, so it keeps its earlier contents. An empty buffer
// fails the first test, which is why frames_.front() is valid further down.
Status UtteranceCapture::Finish(uint32_t maxTemplateFrames, const Trunk& trunk, const Head* head, DetectorScore* score,
                                EnrollmentTake& out) const {
    auto firstSpeech = std::find_if(frames_.begin(), frames_.end(), [](const Frame& f) { return f.speech; });
    if (firstSpeech == frames_.end()) return EnrollmentFailed;
    auto lastRev = std::find_if(frames_.rbegin(), frames_.rend(), [](const Frame& f) { return f.speech; });
    const size_t n = frames_.size();
    size_t begin = size_t(firstSpeech - frames_.begin());
    // With 100 frames and the last speech at 79, lastRev is 20 steps in and end is 80.
    size_t end = n - size_t(lastRev - frames_.rbegin());  // one past the last speech frame
    // Unsigned indexes would wrap below zero, hence the comparison before the subtraction.
    begin = begin >= kTrimMargin ? begin - kTrimMargin : 0;
    end = std::min(n, end + kTrimMargin);
    // A take longer than allowed keeps its end, where the phrase finishes.
    if (end - begin > maxTemplateFrames) begin = end - maxTemplateFrames;
    if (end - begin < 2 * kTemplateDecimation) return EnrollmentFailed;

    const size_t probeBegin = begin >= kProbeContext ? begin - kProbeContext : 0;
    const size_t probeEnd = std::min(n, end + kProbeContext);
    // Only the probe's frames are needed: the network runs from one trunk receptive field
    // before them (so their embeddings are exact) to their end.
    const size_t reach = trunk.Reach();
    const size_t first = probeBegin >= reach ? probeBegin - reach : 0;
    const auto bands = Eigen::Index(frames_.front().features.size());
    Eigen::MatrixXf features(bands, Eigen::Index(probeEnd - first));
    for (size_t t = first; t < probeEnd; ++t)
        features.col(Eigen::Index(t - first)) = Eigen::Map<const Eigen::VectorXf>(frames_[t].features.data(), bands);
    const Eigen::MatrixXf embeddings = trunk.Apply(features);
    // Stays zero without a detector, so probeZDet has one value per probe frame either way.
    std::vector<float> zDet(probeEnd - first, 0.0f);
    if (head != nullptr && score != nullptr) {
        const Eigen::VectorXf logits = head->Apply(embeddings);
        score->Reset();
        // Scoring goes through the lead-in in order as well, but only the scores from probeBegin
        // on are copied out.
        for (size_t t = 0; t < zDet.size(); ++t) zDet[t] = score->Step(logits[Eigen::Index(t)]);
    }
    const auto dims = uint32_t(embeddings.rows());
    out.dims = dims;
    auto unitOf = [&](size_t t) { return UnitVector(embeddings.col(Eigen::Index(t - first))); };

    out.trimmed.clear();
    for (size_t t = begin; t < end; ++t) {
        const Eigen::VectorXf u = unitOf(t);
        out.trimmed.insert(out.trimmed.end(), u.data(), u.data() + dims);
    }

    out.probe.clear();
    out.probeZDet.clear();
    for (size_t t = probeBegin; t < probeEnd; ++t) {
        const Eigen::VectorXf u = unitOf(t);
        out.probe.insert(out.probe.end(), u.data(), u.data() + dims);
        out.probeZDet.push_back(zDet[t - first]);
    }

    // The voice over the whole utterance, as a detection's is judged over a stretch of stream.
    std::vector<float> all;
    all.reserve(n * size_t(bands));
    for (const Frame& f : frames_) all.insert(all.end(), f.features.begin(), f.features.end());
    out.voice = SpeakerProfileOf(all.data(), uint32_t(n), uint32_t(bands));
    return Ok;
}

}  // namespace Kwov
