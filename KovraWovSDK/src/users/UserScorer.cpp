/*
 * Scores a stream frame by frame against enrolment templates. Step normalises and centers each
 * embedding, sums it into a pair and, when the pair is complete, turns it into distances to all
 * template frames; StepWithDistances feeds these to one DTW per template and mixes the best match
 * with the recent peak of the detector's z. Calibration can get the distances from Distances and
 * call StepWithDistances directly. The matchers, the pending pair and the detector ring carry
 * state between frames, so call Reset before an unrelated sequence.
 */
#include "users/UserScorer.h"

#include <algorithm>

#include "kernels/Kernels.h"

namespace Kwov {
namespace {

// A norm too small to give a meaningful direction yields zero rather than amplified noise or a
// division by zero.
void Normalise(Eigen::VectorXf& v) {
    const float norm = v.norm();
    if (norm > 1e-12f)
        v /= norm;
    else
        v.setZero();
}

}  // namespace

Eigen::VectorXf UnitVector(const Eigen::VectorXf& v) {
    Eigen::VectorXf unit = v;
    Normalise(unit);
    return unit;
}

std::vector<float> DecimateEmbeddings(const std::vector<float>& unitFrames, uint32_t dims) {
    const size_t frames = unitFrames.size() / dims;
    std::vector<float> out;
    out.reserve(frames / kTemplateDecimation * dims);
    // Five frames give two outputs, from frames 0-1 and 2-3.
    for (size_t t = 0; t + kTemplateDecimation <= frames; t += kTemplateDecimation) {
        Eigen::VectorXf sum = Eigen::VectorXf::Zero(dims);
        for (uint32_t k = 0; k < kTemplateDecimation; ++k)
            sum += Eigen::Map<const Eigen::VectorXf>(unitFrames.data() + (t + k) * dims, dims);
        // The sum serves as well as the mean, since normalising removes the factor.
        const Eigen::VectorXf unit = UnitVector(sum);
        out.insert(out.end(), unit.data(), unit.data() + dims);
    }
    return out;
}

std::vector<float> CenterEmbeddings(const std::vector<float>& unitFrames, const std::vector<float>& center,
                                    uint32_t dims) {
    if (center.empty()) return unitFrames;
    const Eigen::Map<const Eigen::VectorXf> c(center.data(), dims);
    std::vector<float> out(unitFrames.size());
    // A frame equal to the center becomes the zero vector, which is at distance 1 from every
    // template frame.
    for (size_t at = 0; at + dims <= unitFrames.size(); at += dims)
        Eigen::Map<Eigen::VectorXf>(out.data() + at, dims) =
            UnitVector(Eigen::Map<const Eigen::VectorXf>(unitFrames.data() + at, dims) - c);
    return out;
}

// Step penalty, center and ring length take effect here only: SetCalibration afterwards changes
// just the statistics and weights StepWithDistances reads. The ring has at least one slot, so its
// modulo and maximum are always defined.
UserScorer::UserScorer(const UserTemplates& templates, const UserCalibration& calibration)
    : calibration_(calibration),
      pending_(Eigen::VectorXf::Zero(templates.dims)),
      unit_(Eigen::VectorXf::Zero(templates.dims)),
      detRing_(std::max<uint32_t>(calibration.detWindowFrames, 1), 0.0f) {
    // A center of any other length, an empty one included, leaves center_ empty, and Step then
    // skips the centering.
    if (calibration.center.size() == templates.dims)
        center_ = Eigen::Map<const Eigen::VectorXf>(calibration.center.data(), templates.dims);
    size_t total = 0;
    for (const auto& t : templates.templates) total += t.size() / templates.dims;
    frames_.resize(templates.dims, Eigen::Index(total));
    size_t at = 0;
    for (const auto& t : templates.templates) {
        const size_t n = t.size() / templates.dims;
        // All templates lie side by side in frames_: with 40 and 30 frames they start at columns 0
        // and 40, and a distance column of 70 values is split at the same offsets.
        starts_.push_back(static_cast<uint32_t>(at));
        frames_.middleCols(Eigen::Index(at), Eigen::Index(n)) =
            Eigen::Map<const Eigen::MatrixXf>(t.data(), templates.dims, Eigen::Index(n));
        dtw_.emplace_back(static_cast<uint32_t>(n), calibration.stepPenalty);
        at += n;
    }
    distances_.resize(Eigen::Index(total));
}

void UserScorer::Reset() {
    for (auto& d : dtw_) d.Reset();
    pending_.setZero();
    pendingCount_ = 0;
    similarity_ = -2.0f;
    std::fill(detRing_.begin(), detRing_.end(), 0.0f);
    detNext_ = 0;
    detFilled_ = 0;
}

Eigen::MatrixXf UserScorer::Distances(const Eigen::MatrixXf& unitPairs) {
    // 1 - frame·pair for every pair, one pass of the network's kernel per pair (wide
    // instructions where the processor has them): the kernel's matrix holds the negated
    // template frames as rows, its bias is all ones. Calibration asks for the distances of
    // hundreds of segments to the same templates, so that matrix is made once, on first use
    // (a scoring session never asks and never holds it).
    const auto total = static_cast<uint32_t>(frames_.cols());
    const auto dims = static_cast<uint32_t>(frames_.rows());
    // frames_ does not change after construction, so this matrix never needs rebuilding. Component
    // k of all template frames lies together, at k * total.
    if (negatedFrames_.empty() && total > 0) {
        negatedFrames_.resize(size_t(total) * dims);
        for (uint32_t i = 0; i < total; ++i)
            for (uint32_t k = 0; k < dims; ++k) negatedFrames_[size_t(k) * total + i] = -frames_(k, i);
        ones_.assign(total, 1.0f);
    }
    Eigen::MatrixXf d(total, unitPairs.cols());
    for (Eigen::Index j = 0; j < unitPairs.cols(); ++j) {
        const float* pair = unitPairs.col(j).data();
        ConvFrame(negatedFrames_.data(), FrameInputs{&pair, 1, dims, false}, ones_.data(), d.col(j).data(), total);
    }
    return d;
}

UserEvidence UserScorer::Step(const Eigen::VectorXf& embedding, float zDet) {
    // In place in buffers sized at construction: the stream allocates nothing per frame.
    unit_ = embedding;
    Normalise(unit_);
    if (center_.size() > 0) {
        // Normalise, subtract, normalise again: the same order CenterEmbeddings applies to unit
        // frames, so live frames and centered templates are comparable.
        unit_ -= center_;
        Normalise(unit_);
    }
    pending_ += unit_;
    // The first frame of a pair still yields evidence: the detector's z is new, the similarity is
    // held from the last complete pair.
    if (++pendingCount_ < kTemplateDecimation) return StepWithDistances(nullptr, zDet);
    Normalise(pending_);
    distances_.noalias() = frames_.transpose() * pending_;
    pending_.setZero();
    pendingCount_ = 0;
    distances_ = (1.0f - distances_.array()).matrix();
    return StepWithDistances(distances_.data(), zDet);
}

UserEvidence UserScorer::StepWithDistances(const float* pairDistances, float zDet) {
    if (pairDistances != nullptr) {
        float best = SubsequenceDtw::kUnreached;
        // Every matcher must step on every pair, even when another already matches better, because
        // its paths build on the previous column.
        for (size_t i = 0; i < dtw_.size(); ++i) best = std::min(best, dtw_[i].Step(pairDistances + starts_[i]));
        // Cosine distances of unit vectors end at 2, so the cap gives an unreached template, whose
        // cost is infinite, the finite similarity -2. An average cost of 0.3 becomes -0.3.
        similarity_ = -std::min(best, 2.0f);
    }
    detRing_[detNext_] = zDet;
    detNext_ = (detNext_ + 1) % static_cast<uint32_t>(detRing_.size());
    detFilled_ = std::min<uint32_t>(detFilled_ + 1, static_cast<uint32_t>(detRing_.size()));

    UserEvidence e;
    e.similarity = similarity_;
    e.zDtw = (similarity_ - calibration_.dtwMu) / calibration_.dtwSigma;
    // detFilled_ is at least 1 here, so the range is not empty. Taking the maximum lets a detector
    // peak count even if the template match completes some frames later.
    e.zDetWindow = *std::max_element(detRing_.begin(), detRing_.begin() + detFilled_);
    e.combined = calibration_.dtwWeight * e.zDtw + calibration_.detWeight * e.zDetWindow;
    // With dtwMu -0.6, dtwSigma 0.05 and similarity -0.4, zDtw is 4. Weights 0.5 and 1 with a
    // detector peak of 3 combine to 5; combMu 0 and combSigma 1.118 make the score about 4.47.
    e.score = (e.combined - calibration_.combMu) / calibration_.combSigma;
    return e;
}

}  // namespace Kwov
