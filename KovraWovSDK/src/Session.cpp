/*
 * Runs one audio stream through the detector and, during enrolment, turns spoken takes into a
 * phrase model. Init and SetModel store the models and drop the pipeline, which is built again on
 * next use. Feed cuts samples into hops, ProcessHop scores each of them, and the scores wait in a
 * queue until GetScores takes them. Enrolment goes from StartEnrollment through pairs of
 * StartUtterance and FinalizeUtterance, with audio fed between them, to FinalizeEnrollment.
 * PrepareLpe packs the current models into one image.
 */
#include "Session.h"

#include <algorithm>
#include <cstring>

#include "ChunkCodec.h"
#include "Diagnostics.h"
#include "ImageFrame.h"
#include "KovraWovSDK.h"
#include "NetworkShape.h"
#include "SecondStage.h"

namespace Kwov {

// Everything that changes from hop to hop, rebuilt whole when the models change. The optional
// stages are filled in by EnsurePipeline according to the model in use.
struct Session::Pipeline {
    explicit Pipeline(const AcousticModel& acoustic)
        : frontEnd(acoustic.frontEnd),
          hop(acoustic.frontEnd.hop),
          vad(acoustic.vad),
          trunk(acoustic.trunk),
          features(acoustic.frontEnd.melBands, 0.0f),
          silence(acoustic.frontEnd.hop, 0) {}

    // Hops of digital silence after which every frame's features, embedding and logit are those
    // of the frame before, bit for bit: the front end's window then holds nothing but zeros (the
    // bounded normaliser learns nothing from silence), and each causal convolution's memory
    // holds only the one output its input has repeated since. 0: never (a normaliser that keeps
    // adapting to silence changes every frame).
    static uint64_t SteadyAfter(const AcousticModel& acoustic, uint32_t headReach) {
        const FrontEndConfig& f = acoustic.frontEnd;
        if (f.normRange <= 0.0f) return 0;
        // The first term rounds up the hops that cover the window: window 400 and hop 160 take 3.
        return (f.window + f.hop - 1) / f.hop + TrunkReach(acoustic.trunk) + headReach + 1;
    }

    FrontEnd frontEnd;
    HopBuffer hop;
    Vad vad;
    Trunk trunk;
    std::optional<Head> head;
    std::optional<DetectorScore> detectorScore;
    std::optional<UserScorer> user;
    std::optional<ScoreHold> hold;
    std::optional<SecondStage> second;
    std::optional<ScoreHold> phraseWindow;  // a user model's: the keyphrase score over its window
    std::vector<float> features;
    std::vector<int16_t> silence;
    uint64_t steadyAfter = 0;
    // Counts consecutive hops of nothing but zeros, the current one included.
    uint64_t silentHops = 0;
    // Result of the trunk's last step, kept for steady hops. It is null until the trunk has run
    // since the last reset.
    const Eigen::VectorXf* embedding = nullptr;
    float logit = 0.0f;
};

Session::Session() = default;
Session::~Session() = default;

void Session::Adopt(const Attributes& attributes) {
    constraints_ = attributes.constraints;
    adoptedHop_ = attributes.Hop();
}

// A refused call changes nothing. With a package in place the models passed in are ignored
// unchecked, yet the stream still starts over.
Status Session::Init(int32_t component, std::shared_ptr<const AcousticModel> acoustic,
                     std::shared_ptr<const ZNormPopulation> znorm) {
    if (component != KovraWovSdk::ComponentVad && component != KovraWovSdk::ComponentKpd) return InvalidArgument;
    if (!acoustic) return MissingModel;
    // A package brought its own acoustic model; a later Init keeps it.
    if (!(model_ && model_->packageBytes)) {
        if (!ZNormFits(znorm.get(), *acoustic) || (model_ && !ModelFits(*model_, *acoustic))) {
            Diag(1, "models that do not fit the acoustic model refused");
            return InvalidImage;
        }
        // Both are replaced together, so a null population also removes the one set before.
        acoustic_ = std::move(acoustic);
        znorm_ = std::move(znorm);
    }
    if (component == KovraWovSdk::ComponentKpd) kpdOn_ = true;
    Rebuild();
    return Ok;
}

// The new detector is put together in locals and moved into the session at the end, so an image
// refused on the way leaves the current model running.
Status Session::SetModel(const void* image, DecodedImages* images) {
    std::shared_ptr<const DecodedImage> decoded;
    if (const Status s = images ? images->Decode(image, decoded) : DecodeModelImage(image, decoded); s != Ok) return s;
    Detector d;
    std::shared_ptr<const AcousticModel> acoustic = acoustic_;
    if (const KeyphraseModel* m = decoded->keyphrase.get()) {
        // A keyphrase model has no score statistics of its own and borrows the population's, hence
        // the need for both.
        if (!acoustic_ || !znorm_) return MissingModel;
        if (!HeadFitsTrunk(m->head, acoustic_->trunk) || (m->second && !StepsBy(*m->second, acoustic_->frontEnd.hop)))
            return InvalidImage;
        d.hasHead = true;
        d.head = m->head;
        d.detection = m->detection;
        d.phrase = m->phrase;
        d.second = m->second;
        d.stats = znorm_->stats;
    } else if (const PhraseModel* m = decoded->phrase.get()) {
        if (!acoustic_) return MissingModel;
        d.hasHead = m->hasHead;
        d.head = m->head;
        d.detection = m->detection;
        d.stats = m->stats;
        d.isUser = true;
        d.acousticCrc = m->acousticCrc;
        d.templates = m->templates;
        d.calibration = m->calibration;
        d.second = m->second;
        if (!ModelFits(d, *acoustic_)) return InvalidImage;
    } else {
        const LpePackage& p = *decoded->package;
        // Keeping the bytes marks the model as a package for Init and lets BuildPackage return
        // them unchanged.
        d.packageBytes = decoded->bytes;
        d.hasHead = p.hasHead;
        d.head = p.head;
        d.detection = p.detection;
        d.stats = p.stats;
        d.phrase = p.phrase;
        d.second = p.second;
        d.isUser = p.kind == PackageUser;
        d.templates = p.templates;
        d.calibration = p.calibration;
        acoustic = decoded->PackageAcoustic();
        kpdOn_ = true;
    }
    acoustic_ = std::move(acoustic);
    model_ = std::move(d);
    Rebuild();
    Diag(4, "session model set: %s", model_->isUser ? "user model" : "keyphrase model");
    return Ok;
}

// Parts that are absent count as fitting. The CRC ties templates to their exact trunk, since
// another one of equal width would still give different embeddings.
bool Session::ModelFits(const Detector& model, const AcousticModel& acoustic) {
    // A user model's templates are the embeddings of the very acoustic model it was made with;
    // a second stage reads the front end's hops.
    return (!model.hasHead || HeadFitsTrunk(model.head, acoustic.trunk)) &&
           (!model.second || StepsBy(*model.second, acoustic.frontEnd.hop)) &&
           (!model.isUser || (model.acousticCrc == acoustic.crc &&
                              UserFitsWidth(model.templates, model.calibration, TrunkWidth(acoustic.trunk))));
}

// No population at all is accepted here; callers that need one test for it themselves.
bool Session::ZNormFits(const ZNormPopulation* znorm, const AcousticModel& acoustic) {
    return znorm == nullptr || ((!znorm->hasHead || HeadFitsTrunk(znorm->head, acoustic.trunk)) &&
                                (!znorm->second || StepsBy(*znorm->second, acoustic.frontEnd.hop)));
}

// Drops what depends on the old models: samples waiting in the hop buffer, unread scores and the
// cached package. Without an acoustic model nothing is marked for building, and EnsurePipeline
// then returns false.
void Session::Rebuild() {
    pipeline_.reset();
    pipelineStale_ = acoustic_ != nullptr;
    packageCache_.clear();
    scores_.clear();
    flushing_ = false;
    audioSinceFlush_ = false;
    lastHopSynthetic_ = false;
}

bool Session::EnsurePipeline() {
    if (!pipelineStale_) return pipeline_ != nullptr;
    pipelineStale_ = false;
    pipeline_ = std::make_unique<Pipeline>(*acoustic_);
    if (model_) {
        if (model_->hasHead) {
            pipeline_->head.emplace(model_->head);
            pipeline_->detectorScore.emplace(model_->detection, model_->stats);
        }
        if (model_->isUser) {
            pipeline_->user.emplace(model_->templates, model_->calibration);
            // The keyphrase score is held over the same number of frames as the user scorer's
            // detector window, and is needed only where both stages run.
            if (model_->second) pipeline_->phraseWindow.emplace(model_->calibration.detWindowFrames);
        }
        if (model_->second) pipeline_->second.emplace(model_->second, model_->detection.holdFrames);
        pipeline_->hold.emplace(model_->detection.holdFrames);
    } else if (znorm_ && znorm_->hasHead) {
        // Enrolment sessions see the detector through the ZNorm population's copy.
        pipeline_->head.emplace(znorm_->head);
        pipeline_->detectorScore.emplace(znorm_->detection, znorm_->stats);
    }
    // Has to pick the same head as the branches above, because its reach lengthens the silence
    // needed before results may be reused.
    const HeadWeights* head = model_ && model_->hasHead              ? &model_->head
                              : !model_ && znorm_ && znorm_->hasHead ? &znorm_->head
                                                                     : nullptr;
    pipeline_->steadyAfter = Pipeline::SteadyAfter(*acoustic_, head ? HeadReach(*head) : 0);
    return true;
}

// Starts a new stream with the same models. Scores already queued stay readable, as the queue is
// not cleared here.
void Session::ResetStream() {
    if (!EnsurePipeline()) return;
    Pipeline& p = *pipeline_;
    p.frontEnd.Reset();
    p.hop.Clear();
    p.vad.Reset();
    p.trunk.Reset();
    p.silentHops = 0;
    p.embedding = nullptr;
    if (p.head) p.head->Reset();
    if (p.detectorScore) p.detectorScore->Reset();
    if (p.user) p.user->Reset();
    if (p.hold) p.hold->Reset();
    if (p.second) p.second->Reset();
    if (p.phraseWindow) p.phraseWindow->Reset();
    flushing_ = false;
    audioSinceFlush_ = false;
    lastHopSynthetic_ = false;
}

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
    // Reads the front end's window, so it must follow Process. It also runs on steady hops, where
    // that window is all zeros.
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
            // Steps on steady hops as well, because the score keeps its own state even when the
            // logit repeats.
            zDet = p.detectorScore->Step(trace.logit);
        }
        if (model_) {
            // User templates come first, then the second stage, then the plain detector score,
            // which is 0 without a head.
            const float score = p.user ? UserScore(embedding, zDet, hop) : p.second ? p.second->Step(hop, zDet) : zDet;
            trace.score = p.hold->Step(score);
            trace.hasScore = true;
            // A host that does not read its scores loses the oldest ones, and the queue stays
            // bounded.
            if (scores_.size() == kMaxPendingScores) scores_.pop_front();
            scores_.push_back(trace.score);
        }
    }
    if (trace_) trace_(trace);
}

// Combines the template score with the keyphrase score when there is a second stage; otherwise the
// template score stands alone.
float Session::UserScore(const Eigen::VectorXf& embedding, float zDet, const int16_t* hop) {
    Pipeline& p = *pipeline_;
    const float score = p.user->Step(embedding, zDet).score;
    if (!p.second) return score;
    // The user's templates say whose phrase it is; the pack's keyphrase score says that it is
    // the phrase at all. Both must agree within a few frames, as the two peak apart.
    const float phrase = p.phraseWindow->Step(p.second->Step(hop, zDet));
    const float gate = model_->detection.userPhraseMin;
    if (gate == DetectionConfig::kNoPhraseGate || phrase >= gate) return score;
    // A missed gate caps the score by the shortfall: score 3.0 with phrase 1.5 and gate 2.0 gives
    // -0.5.
    return std::min(score, phrase - gate);
}

Status Session::Feed(const int16_t* samples, uint32_t count) {
    if (samples == nullptr && count > 0) return InvalidArgument;
    if (!EnsurePipeline()) return BadState;
    // Comes after the pipeline check, so an empty feed still reports a missing model, but it does
    // not disturb a flush in progress.
    if (count == 0) return Ok;
    // New audio ends a flush that was not finished; the next one counts its tail afresh.
    flushing_ = false;
    audioSinceFlush_ = true;
    HopBuffer& hop = pipeline_->hop;
    size_t at = 0;
    while (at < count) {
        // Append returns how many samples it took. With hop 160, feeding 200 processes one hop and
        // leaves 40 for the next call.
        at += hop.Append(samples + at, count - at);
        if (hop.Full()) {
            ProcessHop(hop.Data());
            hop.Clear();
        }
    }
    return Ok;
}

// Processes at most one hop per call and returns Ok for it, so the host repeats the call until
// NoData. With 40 samples waiting and a tail of 10 frames that makes eleven Ok results.
Status Session::Flush() {
    if (!EnsurePipeline()) return NoData;
    HopBuffer& hop = pipeline_->hop;
    if (!flushing_) {
        flushing_ = true;
        // The tail is owed only if audio came since the last completed flush, so flushing twice in
        // a row adds no second tail.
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

// A null buffer asks for the size, answered with at least 1. A buffer that is too small gets the
// needed count and the scores stay queued; only a successful copy empties the queue.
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
        // The frame size can be asked before a model is set; the caller's default then answers.
        value = static_cast<int32_t>(acoustic_ ? acoustic_->frontEnd.hop : defaultHop);
    } else if (id == KovraWovSdk::OutputVadState || id == KovraWovSdk::OutputVadQuality) {
        if (!EnsurePipeline()) return BadState;
        // Repeats what the trace reported for a tail hop, since the VAD did not see it and still
        // holds the state before.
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

// Calling it during an enrolment starts over: earlier takes, the refusal count and a recorded loss
// of memory are dropped.
Status Session::StartEnrollment() {
    if (!acoustic_ || !znorm_ || !EnsurePipeline()) return MissingModel;
    // A package set as the model brought its own trunk, which the population's head may not fit.
    if (!ZNormFits(znorm_.get(), *acoustic_)) return InvalidImage;
    enrolling_ = true;
    resourcesLost_ = false;
    inUtterance_ = false;
    takes_.clear();
    refusedTakes_ = 0;
    capture_.Clear();
    return Ok;
}

Status Session::StartUtterance(const Constraints& constraints) {
    if (!enrolling_ || inUtterance_) return BadState;
    // Only accepted takes count towards the limit, so a refused one can be spoken again.
    if (takes_.size() >= constraints.maxTemplates) return BadState;
    // Each take starts from a cleared front end and VAD, untouched by the audio before it.
    ResetStream();
    capture_.Clear();
    inUtterance_ = true;
    return Ok;
}

Status Session::FinalizeUtterance(const Constraints& constraints) {
    if (!enrolling_ || !inUtterance_) return BadState;
    // Cleared before anything can fail, so after a dropped or refused take the host goes on with
    // StartUtterance.
    inUtterance_ = false;
    EnrollmentTake take;
    if (!EnsurePipeline()) return BadState;
    Pipeline& p = *pipeline_;
    // Runs the network over the captured features with the pipeline's own trunk and head. The
    // state this leaves in them is cleared by the next StartUtterance.
    const Status s = capture_.Finish(constraints.maxTemplateFrames, p.trunk, p.head ? &*p.head : nullptr,
                                     p.detectorScore ? &*p.detectorScore : nullptr, take);
    capture_.Clear();
    if (s != Ok) {
        Diag(2, "enrolment utterance without speech dropped");
        return s;
    }
    // A take that the detector does not hear the phrase in would teach the templates another one.
    // With the second stage in the population, verification judges by the keyphrase score,
    // which the detector opens only from the stage's gate on: a take verification accepts is
    // never refused here.
    const float enrollMin = znorm_->second ? std::min(znorm_->detection.enrollMinScore, znorm_->second->head.gate)
                                           : znorm_->detection.enrollMinScore;
    // The best frame decides. Without a head or without scores there is nothing to judge by, and
    // the take is kept.
    if (p.head && !take.probeZDet.empty() &&
        *std::max_element(take.probeZDet.begin(), take.probeZDet.end()) < enrollMin) {
        ++refusedTakes_;
        Diag(2, "enrolment utterance without the phrase refused");
        return EnrollmentFailed;
    }
    takes_.push_back(std::move(take));
    return Ok;
}

// Remembered until the next StartEnrollment, because a take may have lost audio that cannot be
// recovered.
void Session::ResourcesLost() {
    if (enrolling_) resourcesLost_ = true;
}

Status Session::FinalizeEnrollment(void** phraseModel, const ImpostorEvidenceSource& impostors) {
    if (phraseModel == nullptr) return InvalidArgument;
    if (resourcesLost_) {
        Diag(1, "enrolment refused: the engine ran out of memory during it");
        return NoResources;
    }
    if (!enrolling_ || inUtterance_ || takes_.empty()) return BadState;
    if (!znorm_ || !acoustic_) return MissingModel;
    // Mostly other phrases: the takes that passed are more likely chance than the phrase.
    if (refusedTakes_ >= takes_.size()) {
        Diag(2, "enrolment refused: %u of %u takes without the phrase", unsigned(refusedTakes_),
             unsigned(refusedTakes_ + takes_.size()));
        return EnrollmentFailed;
    }
    // The takes, the population's head and the evidence must all come from this trunk's width
    // (a later Init may have brought another acoustic model).
    const uint32_t width = TrunkWidth(acoustic_->trunk);
    if (!ZNormFits(znorm_.get(), *acoustic_) ||
        std::any_of(takes_.begin(), takes_.end(), [&](const EnrollmentTake& t) { return t.dims != width; }))
        return InvalidImage;
    // The evidence comes from the caller's source, and null from it is reported as lack of
    // resources.
    const auto evidence = impostors(acoustic_, znorm_);
    if (!evidence) return NoResources;
    EnrollmentTrainer trainer(*evidence, znorm_->hasHead, width);
    TrainedUser user;
    // A failed training leaves the enrolment open with its takes, so more utterances can be added
    // before another try.
    if (const Status s = trainer.Train(takes_, user); s != Ok) return s;

    // Copies the population's statistics, head and settings in, so that SetModel later needs only
    // the acoustic model the CRC names.
    PhraseModel m;
    m.acousticCrc = acoustic_->crc;
    m.stats = znorm_->stats;
    m.templates = std::move(user.templates);
    m.calibration = std::move(user.calibration);
    m.hasHead = znorm_->hasHead;
    m.head = znorm_->head;
    m.detection = znorm_->detection;
    m.second = znorm_->second;
    // The session owns these bytes and the caller gets a pointer into them, which the next
    // successful enrolment or the end of the session makes invalid.
    phraseModel_ = SerializePhraseModel(m);
    enrolling_ = false;
    takes_.clear();
    *phraseModel = phraseModel_.data();
    Diag(4, "phrase model of %u bytes", unsigned(phraseModel_.size()));
    return Ok;
}

// Needs a model and an acoustic model to be set, which PrepareLpe checks first.
std::vector<uint8_t> Session::BuildPackage() const {
    if (model_->packageBytes) return *model_->packageBytes;
    LpePackage p;
    p.kind = model_->isUser ? PackageUser : PackagePredefined;
    p.acoustic = *acoustic_;
    p.stats = model_->stats;
    p.detection = model_->detection;
    p.hasHead = model_->hasHead;
    p.head = model_->head;
    p.phrase = model_->phrase;
    p.second = model_->second;
    if (model_->isUser) {
        p.templates = model_->templates;
        p.calibration = model_->calibration;
    }
    return SerializeLpePackage(p);
}

Status Session::PrepareLpe(uint8_t* buffer, uint32_t* size, const Constraints& constraints) {
    if (size == nullptr) return InvalidArgument;
    if (!model_ || !acoustic_) return MissingModel;
    // Kept so that asking for the size and then fetching the bytes serialises once; Rebuild
    // empties it when the models change.
    if (packageCache_.empty()) packageCache_ = BuildPackage();
    const std::vector<uint8_t>& package = packageCache_;
    // The limit holds for size queries too, and size is left unchanged when it is exceeded.
    if (package.size() > constraints.maxPackageBytes) {
        Diag(1, "package of %u bytes exceeds maxPackageBytes=%u", unsigned(package.size()),
             unsigned(constraints.maxPackageBytes));
        return TooLarge;
    }
    const auto needed = static_cast<uint32_t>(package.size());
    if (buffer == nullptr) {
        *size = needed;
        return Ok;
    }
    if (*size < needed) {
        *size = needed;
        return BufferTooSmall;
    }
    std::memcpy(buffer, package.data(), needed);
    *size = needed;
    return Ok;
}

// Points into the current model, so it must be asked for again after SetModel.
const DetectionConfig* Session::Detection() const { return model_ ? &model_->detection : nullptr; }

}  // namespace Kwov
