#pragma once

// One engine session: its snapshot of the engine-wide models, the model it runs, the stream
// state of every stage, pending scores, and enrolment.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/Attributes.h"
#include "api/Constraints.h"
#include "images/DecodedImages.h"
#include "detector/DetectorScore.h"
#include "users/EnrollmentTrainer.h"
#include "frontend/FrontEnd.h"
#include "frontend/HopBuffer.h"
#include "images/Models.h"
#include "detector/Network.h"
#include "detector/ScoreHold.h"
#include "core/Status.h"
#include "users/UserScorer.h"
#include "users/UtteranceCapture.h"
#include "frontend/Vad.h"

namespace Kwov {

// What one frame produced, for tools that trace a run.
struct FrameTrace {
    float logit = 0.0f;
    bool hasLogit = false;
    float score = 0.0f;
    bool hasScore = false;
    int32_t vadState = 1;
    int32_t quality = 0;
};

using ImpostorEvidenceSource = std::function<std::shared_ptr<const std::vector<EvidenceSequence>>(
    const std::shared_ptr<const AcousticModel>&, const std::shared_ptr<const ZNormPopulation>&)>;

class Session {
public:
    static constexpr size_t kMaxPendingScores = 4096;

    Session();
    ~Session();

    // The constraints and default hop of the thread creating or initialising the session; later
    // changes of that thread's attributes do not reach the session.
    void Adopt(const Attributes& attributes);
    const Constraints& AdoptedConstraints() const { return constraints_; }
    uint32_t AdoptedHop() const { return adoptedHop_; }

    // component 2 (VAD) or 4 (KPD), with these models (the calling thread's).
    Status Init(int32_t component, std::shared_ptr<const AcousticModel> acoustic,
                std::shared_ptr<const ZNormPopulation> znorm);
    // A keyphrase model, phrase model or package; decoded through `images` when given, so that
    // the sessions setting the same image share one decoded copy.
    Status SetModel(const void* image, DecodedImages* images = nullptr);
    Status Feed(const int16_t* samples, uint32_t count);
    Status GetScores(float* scores, uint32_t* count);
    Status GetIntOutput(int32_t id, int32_t* values, uint32_t* count, uint32_t defaultHop);
    Status Flush();

    // A population that names the keyphrase model's second stage finds it in the session's own
    // model or among `images` (the models set on sessions lately).
    Status StartEnrollment(const DecodedImages* images = nullptr);
    Status StartUtterance(const Constraints& constraints);
    Status FinalizeUtterance(const Constraints& constraints);
    Status FinalizeEnrollment(void** phraseModel, const ImpostorEvidenceSource& impostors);
    // A call on this session ran out of memory. During an enrolment a take may then be missing
    // or partial, so finalising it answers out of resources rather than a weaker model.
    void ResourcesLost();

    Status PrepareLpe(uint8_t* buffer, uint32_t* size, const Constraints& constraints);

    void SetTrace(std::function<void(const FrameTrace&)> trace) { trace_ = std::move(trace); }
    const DetectionConfig* Detection() const;

private:
    struct Detector {
        bool hasHead = false;
        HeadWeights head;
        DetectionConfig detection;
        ZNormStats stats;
        std::string phrase;
        bool isUser = false;
        uint32_t acousticCrc = 0;  // a user model's: the acoustic model it was made with
        UserTemplates templates;
        UserCalibration calibration;
        std::shared_ptr<const SecondStageModel> second;            // a predefined keyphrase's, if it has one
        std::optional<UserSpeaker> speaker;                        // a user model's voice, if it knows it
        std::shared_ptr<const std::vector<uint8_t>> packageBytes;  // set when the model came as a package
    };
    struct Pipeline;

    // Every head and every user embedding of the model reads embeddings of the trunk's width,
    // a user model runs on the acoustic model it was made with, a second stage on its hop.
    static bool ModelFits(const Detector& model, const AcousticModel& acoustic);
    // The same for the ZNorm population's head copy (none: fits).
    static bool ZNormFits(const ZNormPopulation* znorm, const AcousticModel& acoustic);

    // Models changed: the pipeline is rebuilt on first use, so Init 2, Init 4, SetModel build once.
    void Rebuild();
    bool EnsurePipeline();
    void ResetStream();
    // synthetic: a silent hop of the flush tail, which the VAD does not judge.
    void ProcessHop(const int16_t* hop, bool synthetic = false);
    // A user model's score for this frame: its templates with the detector, and where the model
    // carries the pack's second stage, only where the keyphrase score reaches its gate.
    float UserScore(const Eigen::VectorXf& embedding, float zDet, const int16_t* hop);
    std::vector<uint8_t> BuildPackage() const;
    // The stage of the population in force: its copy, or the one found for the stage it names.
    std::shared_ptr<const SecondStageModel> EnrolmentStage() const;

    Constraints constraints_;
    uint32_t adoptedHop_ = Attributes::kDefaultHop;
    std::shared_ptr<const AcousticModel> acoustic_;
    std::shared_ptr<const ZNormPopulation> znorm_;
    bool kpdOn_ = false;
    std::optional<Detector> model_;
    std::unique_ptr<Pipeline> pipeline_;
    bool pipelineStale_ = false;
    std::vector<uint8_t> packageCache_;
    std::deque<float> scores_;
    bool flushing_ = false;
    bool audioSinceFlush_ = false;
    uint32_t tailLeft_ = 0;
    bool lastHopSynthetic_ = false;

    bool enrolling_ = false;
    bool resourcesLost_ = false;
    bool inUtterance_ = false;
    UtteranceCapture capture_;
    std::vector<EnrollmentTake> takes_;
    // The keyphrase model's second stage the user model requires (none: the detector alone).
    std::shared_ptr<const SecondStageModel> phraseStage_;
    uint32_t refusedTakes_ = 0;
    std::vector<uint8_t> phraseModel_;

    std::function<void(const FrameTrace&)> trace_;
};

}  // namespace Kwov
