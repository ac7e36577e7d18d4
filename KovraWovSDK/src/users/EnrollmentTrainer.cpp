#include "users/EnrollmentTrainer.h"

#include <algorithm>
#include <cmath>

#include "core/Diagnostics.h"
#include "users/UserScorer.h"

namespace Kwov {
namespace {

constexpr float kMinDtwSigma = 0.01f;

void MeanAndDeviation(const std::vector<float>& values, float floor, float& mean, float& deviation) {
    double sum = 0.0, sq = 0.0;
    for (float v : values) sum += v;
    mean = values.empty() ? 0.0f : float(sum / double(values.size()));
    for (float v : values) sq += (double(v) - mean) * (double(v) - mean);
    deviation = values.size() > 1 ? float(std::sqrt(sq / double(values.size() - 1))) : floor;
    deviation = std::max(deviation, floor);
}

// Runs a sequence through the scorer exactly as the stream does, with the distances of its
// frame pairs given (templates x pairs).
template <typename Visit>
void Replay(UserScorer& scorer, const EvidenceSequence& seq, const Eigen::Ref<const Eigen::MatrixXf>& d, Visit visit) {
    scorer.Reset();
    for (size_t t = 0; t < seq.zDet.size(); ++t) {
        const auto pair = Eigen::Index(t / kTemplateDecimation);
        const bool completes = t % kTemplateDecimation == kTemplateDecimation - 1 && pair < d.cols();
        visit(scorer.StepWithDistances(completes ? d.col(pair).data() : nullptr, seq.zDet[t]));
    }
}

// Template-rate pairs of a sequence's centered unit embeddings, one pair a column.
Eigen::MatrixXf PairsOf(const EvidenceSequence& seq, const std::vector<float>& center, uint32_t dims) {
    const std::vector<float> pairs = DecimateEmbeddings(CenterEmbeddings(seq.unit, center, dims), dims);
    return Eigen::Map<const Eigen::MatrixXf>(pairs.data(), dims, Eigen::Index(pairs.size() / dims));
}

}  // namespace

EnrollmentTrainer::EnrollmentTrainer(const std::vector<EvidenceSequence>& impostors, bool hasDetector, uint32_t dims)
    : impostors_(impostors), hasDetector_(hasDetector), dims_(dims) {
    Eigen::VectorXd sum = Eigen::VectorXd::Zero(dims);
    size_t frames = 0;
    for (const auto& seq : impostors_) {
        for (size_t at = 0; at + dims <= seq.unit.size(); at += dims)
            sum += Eigen::Map<const Eigen::VectorXf>(seq.unit.data() + at, dims).cast<double>();
        frames += seq.unit.size() / dims;
    }
    if (frames > 0) {
        center_.resize(dims);
        for (uint32_t i = 0; i < dims; ++i) center_[i] = float(sum[i] / double(frames));
    }
}

UserTemplates EnrollmentTrainer::TemplatesOf(const std::vector<std::vector<float>>& templates,
                                             const std::vector<uint32_t>& which) const {
    UserTemplates t;
    t.dims = dims_;
    for (uint32_t i : which) t.templates.push_back(templates[i]);
    return t;
}

UserCalibration EnrollmentTrainer::Calibrate(const std::vector<std::vector<float>>& takes,
                                             const std::vector<uint32_t>& which) const {
    UserCalibration cal;
    cal.stepPenalty = kStepPenalty;
    cal.detWindowFrames = kDetWindowFrames;
    cal.dtwWeight = hasDetector_ ? kDtwWeightWithDetector : 1.0f;
    cal.detWeight = hasDetector_ ? 1.0f : 0.0f;
    cal.center = center_;
    // The detector's z is already on the predefined model's scale (its impostor statistics);
    // the template evidence is put on the same footing and the sum rescaled as for independent
    // unit-deviation terms, so a threshold means the same for both kinds of model.
    cal.combMu = 0.0f;
    cal.combSigma = std::sqrt(cal.dtwWeight * cal.dtwWeight + cal.detWeight * cal.detWeight);

    // Raw similarities first: an identity calibration.
    UserCalibration identity = cal;
    identity.dtwMu = 0.0f;
    identity.dtwSigma = 1.0f;
    UserScorer scorer(TemplatesOf(takes, which), identity);
    std::vector<float> peakSimilarity;
    for (const auto& segment : impostors_) {
        const Eigen::MatrixXf distances = scorer.Distances(PairsOf(segment, center_, dims_));
        float peak = -2.0f;
        Replay(scorer, segment, distances, [&](const UserEvidence& e) { peak = std::max(peak, e.similarity); });
        peakSimilarity.push_back(peak);
    }
    MeanAndDeviation(peakSimilarity, kMinDtwSigma, cal.dtwMu, cal.dtwSigma);
    return cal;
}

float EnrollmentTrainer::PeakScore(const UserTemplates& templates, const UserCalibration& calibration,
                                   const EvidenceSequence& sequence) const {
    UserScorer scorer(templates, calibration);
    float peak = -1e30f;
    const Eigen::MatrixXf d = scorer.Distances(PairsOf(sequence, calibration.center, dims_));
    Replay(scorer, sequence, d, [&](const UserEvidence& e) { peak = std::max(peak, e.score); });
    return peak;
}

Status EnrollmentTrainer::Train(const std::vector<EnrollmentTake>& takes, TrainedUser& out) const {
    if (takes.empty()) return BadState;
    std::vector<uint32_t> all(takes.size());
    for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;

    // Templates of every take, from its centered unit embeddings.
    std::vector<std::vector<float>> templates;
    for (const auto& take : takes)
        templates.push_back(DecimateEmbeddings(CenterEmbeddings(take.trimmed, center_, dims_), dims_));
    // One calibration of all takes serves the leave-one-out scores too: the check is about the
    // takes' consistency, and a calibration per left-out take would triple the enrolment time.
    const UserCalibration allCalibration = Calibrate(templates, all);
    std::vector<float> loo(takes.size(), 0.0f);
    if (takes.size() >= 2) {
        for (uint32_t k = 0; k < takes.size(); ++k) {
            std::vector<uint32_t> others;
            for (uint32_t i : all)
                if (i != k) others.push_back(i);
            loo[k] = PeakScore(TemplatesOf(templates, others), allCalibration, {takes[k].probe, takes[k].probeZDet});
            Diag(4, "enrolment take %u: leave-one-out score %.2f", k + 1, double(loo[k]));
        }
    }

    // An inconsistent take (not above impostors while two others are) is dropped.
    std::vector<uint32_t> kept = all;
    const auto worst = uint32_t(std::min_element(loo.begin(), loo.end()) - loo.begin());
    const auto good = std::count_if(loo.begin(), loo.end(), [](float s) { return s >= 0.0f; });
    const bool drop = takes.size() >= 3 && loo[worst] < 0.0f && good >= 2;
    if (drop) {
        kept.erase(std::find(kept.begin(), kept.end(), worst));
        Diag(3, "enrolment take %u dropped as inconsistent", worst + 1);
    }

    out.templates = TemplatesOf(templates, kept);
    out.calibration = drop ? Calibrate(templates, kept) : allCalibration;
    out.calibration.looScores = loo;
    out.keptTakes = kept;
    Diag(4, "user calibration: similarity %.3f +- %.3f, combined %.3f +- %.3f over %u impostor segments",
         double(out.calibration.dtwMu), double(out.calibration.dtwSigma), double(out.calibration.combMu),
         double(out.calibration.combSigma), unsigned(impostors_.size()));
    return Ok;
}

}  // namespace Kwov
