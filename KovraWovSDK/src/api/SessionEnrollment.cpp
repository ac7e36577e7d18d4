/*
 * Turns spoken takes into a phrase model and packs the session's model with its acoustic model
 * into one byte image. StartEnrollment opens an enrolment, each StartUtterance and
 * FinalizeUtterance pair keeps or refuses one take, and FinalizeEnrollment trains on the kept
 * takes and serialises the result. The audio between the pair arrives through Feed, whose hops
 * fill capture_. These calls share enrolling_, inUtterance_ and takes_, and answer BadState when
 * made out of order. PrepareLpe needs no enrolment, only a set model and an acoustic model.
 */
#include "api/Session.h"

#include <algorithm>
#include <cstring>

#include "core/Diagnostics.h"
#include "images/ImageFrame.h"
#include "detector/NetworkShape.h"
#include "api/SessionPipeline.h"
#include "users/SpeakerProfile.h"

namespace Kwov {

namespace {

// No stage fits any acoustic model; a present one must step by the front end's hop, because
// ProcessHop hands both the same samples.
bool StepsByOrNone(const std::shared_ptr<const SecondStageModel>& stage, const AcousticModel& acoustic) {
    return !stage || StepsBy(*stage, acoustic.frontEnd.hop);
}

}  // namespace

std::shared_ptr<const SecondStageModel> Session::EnrolmentStage() const {
    // The population's own copy wins. Otherwise phraseStage_ counts only while its identity is the
    // one znorm_ names, so a stage found for another population is not used. Needs znorm_ set.
    if (znorm_->second) return znorm_->second;
    const uint32_t source = znorm_->secondSource;
    return source != 0 && phraseStage_ && phraseStage_->identity == source ? phraseStage_ : nullptr;
}

Status Session::StartEnrollment(const DecodedImages* images) {
    if (!acoustic_ || !znorm_ || !EnsurePipeline()) return MissingModel;
    // A package set as the model brought its own trunk, which the population's head may not fit.
    if (!ZNormFits(znorm_.get(), *acoustic_)) return InvalidImage;
    phraseStage_ = nullptr;
    if (const uint32_t source = znorm_->secondSource; source != 0) {
        // The session's own model is tried before the shared images; finding neither is no error,
        // and enrolment goes on without a stage.
        phraseStage_ = model_ && model_->second && model_->second->identity == source ? model_->second
                       : images != nullptr                                            ? images->SecondStage(source)
                                                                                      : nullptr;
        // The user model then works as those of packs without the gate did, only less surely.
        if (!phraseStage_)
            Diag(2,
                 "enrolment without the phrase gate: the keyphrase model's second stage the ZNorm population "
                 "names (%08x) is not among the models set lately; set the keyphrase model first",
                 unsigned(source));
    }
    if (!StepsByOrNone(EnrolmentStage(), *acoustic_)) return InvalidImage;
    // Starting again in the middle of an enrolment drops its takes, its open utterance and its
    // memory-loss mark.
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
    // Only kept takes count: with maxTemplates 3, two kept and four refused still leave room for
    // one.
    if (takes_.size() >= constraints.maxTemplates) return BadState;
    ResetStream();
    capture_.Clear();
    // From here ProcessHop pushes each hop's features and raw speech flag into capture_.
    inUtterance_ = true;
    return Ok;
}

Status Session::FinalizeUtterance(const Constraints& constraints) {
    if (!enrolling_ || !inUtterance_) return BadState;
    // Closed before anything below can fail, so after a refused take the host can simply start the
    // next utterance.
    inUtterance_ = false;
    EnrollmentTake take;
    if (!EnsurePipeline()) return BadState;
    Pipeline& p = *pipeline_;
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
    const auto stage = EnrolmentStage();
    // With enrollMinScore 3.0 and a gate of 2.0 the bar is 2.0, so a take peaking at 2.4 is kept.
    // At kNoEnrollCheck the minimum stays far below real scores.
    const float enrollMin =
        stage ? std::min(znorm_->detection.enrollMinScore, stage->head.gate) : znorm_->detection.enrollMinScore;
    // The best frame decides, not the average; without a head or probe scores there is nothing to
    // judge by and the take passes.
    if (p.head && !take.probeZDet.empty() &&
        *std::max_element(take.probeZDet.begin(), take.probeZDet.end()) < enrollMin) {
        // Counted for FinalizeEnrollment's majority test; takes dropped for lack of speech are
        // not.
        ++refusedTakes_;
        Diag(2, "enrolment utterance without the phrase refused");
        return EnrollmentFailed;
    }
    takes_.push_back(std::move(take));
    return Ok;
}

void Session::ResourcesLost() {
    if (enrolling_) resourcesLost_ = true;
}

Status Session::FinalizeEnrollment(void** phraseModel, const ImpostorEvidenceSource& impostors) {
    if (phraseModel == nullptr) return InvalidArgument;
    // Tested before the state checks, and the mark stays until the next StartEnrollment, so
    // repeating this call gives the same answer.
    if (resourcesLost_) {
        Diag(1, "enrolment refused: the engine ran out of memory during it");
        return NoResources;
    }
    if (!enrolling_ || inUtterance_ || takes_.empty()) return BadState;
    if (!znorm_ || !acoustic_) return MissingModel;
    // Mostly other phrases: the takes that passed are more likely chance than the phrase.
    if (refusedTakes_ >= takes_.size()) {
        // A tie refuses too: 3 kept and 3 refused fail, 3 kept and 2 refused go on. The enrolment
        // stays open, so further good takes can tip the balance.
        Diag(2, "enrolment refused: %u of %u takes without the phrase", unsigned(refusedTakes_),
             unsigned(refusedTakes_ + takes_.size()));
        return EnrollmentFailed;
    }
    // The takes, the population's head and the evidence must all come from this trunk's width
    // (a later Init may have brought another acoustic model).
    const uint32_t width = TrunkWidth(acoustic_->trunk);
    const auto stage = EnrolmentStage();
    if (!ZNormFits(znorm_.get(), *acoustic_) || !StepsByOrNone(stage, *acoustic_) ||
        std::any_of(takes_.begin(), takes_.end(), [&](const EnrollmentTake& t) { return t.dims != width; }))
        return InvalidImage;
    // The shared pointer keeps the sequences alive while the trainer works on them.
    const auto evidence = impostors(acoustic_, znorm_);
    if (!evidence) return NoResources;
    EnrollmentTrainer trainer(*evidence, znorm_->hasHead, width);
    TrainedUser user;
    if (const Status s = trainer.Train(takes_, user); s != Ok) return s;

    PhraseModel m;
    m.acousticCrc = acoustic_->crc;
    m.stats = znorm_->stats;
    m.templates = std::move(user.templates);
    m.calibration = std::move(user.calibration);
    m.hasHead = znorm_->hasHead;
    m.head = znorm_->head;
    m.detection = znorm_->detection;
    m.second = stage;
    // The voice of all the takes, where the population sets how far a detection's may lie from it.
    if (const float limit = znorm_->detection.userSpeakerMax; limit != DetectionConfig::kNoSpeakerCheck) {
        UserSpeaker speaker;
        speaker.reference.assign(SpeakerShape::kDims, 0.0f);
        // Each take weighs the same whatever its length: values 0.2 and 0.6 from two takes add 0.1
        // and 0.3, giving 0.4.
        for (const EnrollmentTake& t : takes_)
            for (uint32_t d = 0; d < SpeakerShape::kDims; ++d)
                speaker.reference[d] += t.voice[d] / float(takes_.size());
        speaker.scales =
            !znorm_->speakerScales.empty() ? znorm_->speakerScales : SpeakerScales(znorm_->impostors, Shape::kFeatures);
        speaker.maxDistance = limit;
        m.speaker = std::move(speaker);
    }
    // The session owns the bytes handed out; the pointer holds until phraseModel_ is next assigned
    // or the session is destroyed.
    phraseModel_ = SerializePhraseModel(m);
    enrolling_ = false;
    takes_.clear();
    *phraseModel = phraseModel_.data();
    Diag(4, "phrase model of %u bytes", unsigned(phraseModel_.size()));
    return Ok;
}

std::vector<uint8_t> Session::BuildPackage() const {
    // A model that came as a package goes back out byte for byte instead of being serialised anew.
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
        p.speaker = model_->speaker;
    }
    return SerializeLpePackage(p);
}

Status Session::PrepareLpe(uint8_t* buffer, uint32_t* size, const Constraints& constraints) {
    if (size == nullptr) return InvalidArgument;
    if (!model_ || !acoustic_) return MissingModel;
    // Empty means not built yet, so a size query and the copy after it share one build.
    if (packageCache_.empty()) packageCache_ = BuildPackage();
    const std::vector<uint8_t>& package = packageCache_;
    // Checked on every call, cached or not, as the limit comes with the call; *size is left
    // untouched.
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
    // Like the null-buffer query, a short buffer learns the needed size, but as an error and with
    // nothing copied.
    if (*size < needed) {
        *size = needed;
        return BufferTooSmall;
    }
    std::memcpy(buffer, package.data(), needed);
    *size = needed;
    return Ok;
}

}  // namespace Kwov
