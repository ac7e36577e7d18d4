#include "api/Session.h"

#include <algorithm>

#include "KovraWovSDK.h"
#include "api/SessionPipeline.h"
#include "users/SpeakerProfile.h"

namespace Kwov {

void Session::ProcessHop(const int16_t* hop, bool synthetic) {
    Pipeline& p = *pipeline_;
    const uint32_t samples = acoustic_->frontEnd.hop;
    p.silentHops = std::all_of(hop, hop + samples, [](int16_t s) { return s == 0; }) ? p.silentHops + 1 : 0;
    // In long digital silence the front end, trunk and head would repeat their last results.
    const bool steady = p.steadyAfter != 0 && p.silentHops > p.steadyAfter && p.embedding != nullptr;
    if (!steady) p.frontEnd.Process(hop, p.features.data());
    // The tail's digital silence would pull the noise floor down and inflate the quality of
    // the speech before it; those hops are reported as no speech instead.
    lastHopSynthetic_ = synthetic;
    if (!synthetic) p.vad.Process(p.frontEnd.Window());
    FrameTrace trace;
    trace.vadState = synthetic ? 1 : p.vad.State();
    trace.quality = synthetic ? 0 : p.vad.Quality();
    if (enrolling_ && inUtterance_) capture_.Push(p.features.data(), uint32_t(p.features.size()), p.vad.RawSpeech());
    // An enrolment utterance runs the network once it is complete; frames only need it for scores.
    if (model_ || (kpdOn_ && !enrolling_)) {
        if (!steady) p.embedding = &p.trunk.Step(p.features.data());
        const Eigen::VectorXf& embedding = *p.embedding;
        float zDet = 0.0f;
        if (p.head) {
            if (!steady) p.logit = p.head->Step(embedding);
            trace.logit = p.logit;
            trace.hasLogit = true;
            zDet = p.detectorScore->Step(trace.logit);
        }
        if (model_) {
            const float score = p.user ? UserScore(embedding, zDet, hop) : p.second ? p.second->Step(hop, zDet) : zDet;
            trace.score = p.hold->Step(score);
            trace.hasScore = true;
            if (scores_.size() == kMaxPendingScores) scores_.pop_front();
            scores_.push_back(trace.score);
        }
    }
    if (trace_) trace_(trace);
}

float Session::UserScore(const Eigen::VectorXf& embedding, float zDet, const int16_t* hop) {
    Pipeline& p = *pipeline_;
    float score = p.user->Step(embedding, zDet).score;
    // The voice of the last stretch must be the user's: beyond the distance its takes allow, a
    // score above 0 is at most what it lies beyond (below 0 no host's threshold is reached, and
    // the voice is not judged, which would cost a tenth of the stream's time).
    if (p.voice) {
        p.voice->Push(p.features.data());
        const UserSpeaker& speaker = *model_->speaker;
        if (score > 0.0f) {
            const float distance = SpeakerDistance(p.voice->Profile(), speaker);
            if (distance > speaker.maxDistance) score = std::min(score, speaker.maxDistance - distance);
        }
    }
    if (!p.second) return score;
    // The user's templates say whose phrase it is; the pack's keyphrase score says that it is
    // the phrase at all. Both must agree within a few frames, as the two peak apart.
    const float phrase = p.phraseWindow->Step(p.second->Step(hop, zDet));
    const float gate = model_->detection.userPhraseMin;
    if (gate == DetectionConfig::kNoPhraseGate || phrase >= gate) return score;
    return std::min(score, phrase - gate);
}

Status Session::Feed(const int16_t* samples, uint32_t count) {
    if (samples == nullptr && count > 0) return InvalidArgument;
    if (!EnsurePipeline()) return BadState;
    if (count == 0) return Ok;
    flushing_ = false;
    audioSinceFlush_ = true;
    HopBuffer& hop = pipeline_->hop;
    size_t at = 0;
    while (at < count) {
        at += hop.Append(samples + at, count - at);
        if (hop.Full()) {
            ProcessHop(hop.Data());
            hop.Clear();
        }
    }
    return Ok;
}

Status Session::Flush() {
    if (!EnsurePipeline()) return NoData;
    HopBuffer& hop = pipeline_->hop;
    if (!flushing_) {
        flushing_ = true;
        tailLeft_ = audioSinceFlush_ && model_ ? model_->detection.flushTailFrames : 0;
    }
    if (!hop.Empty()) {
        hop.PadToFull();
        ProcessHop(hop.Data());
        hop.Clear();
        return Ok;
    }
    if (tailLeft_ > 0) {
        --tailLeft_;
        ProcessHop(pipeline_->silence.data(), true);
        return Ok;
    }
    flushing_ = false;
    audioSinceFlush_ = false;
    return NoData;
}

Status Session::GetScores(float* scores, uint32_t* count) {
    if (count == nullptr) return InvalidArgument;
    const auto pending = static_cast<uint32_t>(scores_.size());
    if (scores == nullptr) {
        *count = std::max<uint32_t>(pending, 1);
        return Ok;
    }
    if (pending == 0) {
        *count = 0;
        return NoData;
    }
    if (*count < pending) {
        *count = pending;
        return BufferTooSmall;
    }
    std::copy(scores_.begin(), scores_.end(), scores);
    *count = pending;
    scores_.clear();
    return Ok;
}

Status Session::GetIntOutput(int32_t id, int32_t* values, uint32_t* count, uint32_t defaultHop) {
    if (count == nullptr) return InvalidArgument;
    int32_t value = 0;
    if (id == KovraWovSdk::OutputFrameSize) {
        value = static_cast<int32_t>(acoustic_ ? acoustic_->frontEnd.hop : defaultHop);
    } else if (id == KovraWovSdk::OutputVadState || id == KovraWovSdk::OutputVadQuality) {
        if (!EnsurePipeline()) return BadState;
        if (lastHopSynthetic_)
            value = id == KovraWovSdk::OutputVadState ? 1 : 0;
        else
            value = id == KovraWovSdk::OutputVadState ? pipeline_->vad.State() : pipeline_->vad.Quality();
    } else {
        return InvalidArgument;
    }
    if (values == nullptr) {
        *count = 1;
        return Ok;
    }
    if (*count < 1) {
        *count = 1;
        return BufferTooSmall;
    }
    values[0] = value;
    *count = 1;
    return Ok;
}

}  // namespace Kwov
