/*
 * Holds a session's models and decides when its processing pipeline is built. Init and SetModel
 * check that the models fit together, store them and call Rebuild, which only drops the old
 * pipeline and marks it stale. EnsurePipeline builds the new one on first need, from the detector
 * if there is one and otherwise from the ZNorm population. A refused model returns before anything
 * is stored, so the session goes on with what it had.
 */
#include "api/Session.h"

#include "images/ChunkCodec.h"
#include "core/Diagnostics.h"
#include "images/ImageFrame.h"
#include "KovraWovSDK.h"
#include "detector/NetworkShape.h"
#include "api/SessionPipeline.h"

namespace Kwov {

Session::Session() = default;
Session::~Session() = default;

void Session::Adopt(const Attributes& attributes) {
    constraints_ = attributes.constraints;
    // Gives 160 when the thread has set no acoustic model.
    adoptedHop_ = attributes.Hop();
}

Status Session::Init(int32_t component, std::shared_ptr<const AcousticModel> acoustic,
                     std::shared_ptr<const ZNormPopulation> znorm) {
    if (component != KovraWovSdk::ComponentVad && component != KovraWovSdk::ComponentKpd) return InvalidArgument;
    // Checked ahead of the package test below, so even a session that will keep its package's
    // acoustic model needs one set here.
    if (!acoustic) return MissingModel;
    // A package brought its own acoustic model; a later Init keeps it.
    if (!(model_ && model_->packageBytes)) {
        // A model already in the session must also fit the new acoustic model, since it will run
        // on that model's trunk and hop.
        if (!ZNormFits(znorm.get(), *acoustic) || (model_ && !ModelFits(*model_, *acoustic))) {
            Diag(1, "models that do not fit the acoustic model refused");
            return InvalidImage;
        }
        acoustic_ = std::move(acoustic);
        znorm_ = std::move(znorm);
    }
    // Only ever switched on here: a later Init for the VAD component leaves keyphrase detection
    // running.
    if (component == KovraWovSdk::ComponentKpd) kpdOn_ = true;
    Rebuild();
    return Ok;
}

// Decodes the image into one of three kinds and gathers it in a local Detector, which replaces the
// session's own only at the end. With null images the image is decoded directly.
Status Session::SetModel(const void* image, DecodedImages* images) {
    std::shared_ptr<const DecodedImage> decoded;
    if (const Status s = images ? images->Decode(image, decoded) : DecodeModelImage(image, decoded); s != Ok) return s;
    Detector d;
    std::shared_ptr<const AcousticModel> acoustic = acoustic_;
    if (const KeyphraseModel* m = decoded->keyphrase.get()) {
        // A keyphrase model brings no score statistics of its own; they come from the ZNorm
        // population, so both models must be in place first.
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
        // Kept so that ModelFits can compare it now and again when a later Init offers another
        // acoustic model.
        d.acousticCrc = m->acousticCrc;
        d.templates = m->templates;
        d.calibration = m->calibration;
        d.second = m->second;
        d.speaker = m->speaker;
        if (!ModelFits(d, *acoustic_)) return InvalidImage;
    } else {
        const LpePackage& p = *decoded->package;
        // Having these bytes is what marks the model as a package, and Init then keeps the
        // acoustic model that came with it. acousticCrc is not filled in on this branch, so
        // ModelFits must not be run on a package's user model.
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
        d.speaker = p.speaker;
        acoustic = decoded->PackageAcoustic();
        // A package turns detection on by itself, so it works without an Init for the keyphrase
        // component.
        kpdOn_ = true;
    }
    acoustic_ = std::move(acoustic);
    model_ = std::move(d);
    Rebuild();
    Diag(4, "session model set: %s", model_->isUser ? "user model" : "keyphrase model");
    return Ok;
}

bool Session::ModelFits(const Detector& model, const AcousticModel& acoustic) {
    // A user model's templates are the embeddings of the very acoustic model it was made with;
    // a second stage reads the front end's hops.
    return (!model.hasHead || HeadFitsTrunk(model.head, acoustic.trunk)) &&
           (!model.second || StepsBy(*model.second, acoustic.frontEnd.hop)) &&
           (!model.isUser || (model.acousticCrc == acoustic.crc &&
                              UserFitsWidth(model.templates, model.calibration, TrunkWidth(acoustic.trunk))));
}

// A missing population counts as fitting, because Init accepts a session without one.
bool Session::ZNormFits(const ZNormPopulation* znorm, const AcousticModel& acoustic) {
    return znorm == nullptr || ((!znorm->hasHead || HeadFitsTrunk(znorm->head, acoustic.trunk)) &&
                                (!znorm->second || StepsBy(*znorm->second, acoustic.frontEnd.hop)));
}

// Also discards the scores and the cached package, which belong to the former models. Without an
// acoustic model nothing is marked stale, and EnsurePipeline answers false.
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
            // Built only for a user model that has a second stage; its length comes from the
            // calibration.
            if (model_->second) pipeline_->phraseWindow.emplace(model_->calibration.detWindowFrames);
            if (model_->speaker) pipeline_->voice.emplace(acoustic_->frontEnd.melBands);
        }
        if (model_->second) pipeline_->second.emplace(model_->second, model_->detection.holdFrames);
        pipeline_->hold.emplace(model_->detection.holdFrames);
    } else if (znorm_ && znorm_->hasHead) {
        // Enrolment sessions see the detector through the ZNorm population's copy.
        pipeline_->head.emplace(znorm_->head);
        pipeline_->detectorScore.emplace(znorm_->detection, znorm_->stats);
    }
    // Must pick the same head as the branches above put in the pipeline, because its reach goes
    // into steadyAfter. With no head the reach is 0.
    const HeadWeights* head = model_ && model_->hasHead              ? &model_->head
                              : !model_ && znorm_ && znorm_->hasHead ? &znorm_->head
                                                                     : nullptr;
    pipeline_->steadyAfter = Pipeline::SteadyAfter(*acoustic_, head ? HeadReach(*head) : 0);
    return true;
}

// Returns each stage to its starting state without building it again, so the models stay loaded.
// Every stage with memory of past audio has to be reset here, or the old stream would leak into
// the next one. The scores and the cached package are left alone.
void Session::ResetStream() {
    if (!EnsurePipeline()) return;
    Pipeline& p = *pipeline_;
    p.frontEnd.Reset();
    p.hop.Clear();
    p.vad.Reset();
    p.trunk.Reset();
    p.silentHops = 0;
    // This pointer refers to a result from the old stream and must not be read after the reset.
    p.embedding = nullptr;
    if (p.head) p.head->Reset();
    if (p.detectorScore) p.detectorScore->Reset();
    if (p.user) p.user->Reset();
    if (p.hold) p.hold->Reset();
    if (p.second) p.second->Reset();
    if (p.phraseWindow) p.phraseWindow->Reset();
    if (p.voice) p.voice->Reset();
    flushing_ = false;
    audioSinceFlush_ = false;
    lastHopSynthetic_ = false;
}

// Points into model_ and is not a copy, so do not hold it across SetModel. Null means that no
// model is set, even if the ZNorm population supplies a detector.
const DetectionConfig* Session::Detection() const { return model_ ? &model_->detection : nullptr; }

}  // namespace Kwov
