#pragma once

// Scores a stream against a user's enrolment templates: subsequence DTW on unit embeddings
// taken in pairs of frames (20 ms steps), combined with the detector's evidence.

#include <Eigen/Dense>
#include <cstdint>
#include <vector>

#include "core/CacheLineAllocator.h"
#include "core/ModelParts.h"
#include "users/SubsequenceDtw.h"

namespace Kwov {

constexpr uint32_t kTemplateDecimation = 2;

struct UserEvidence {
    float similarity = -2.0f;  // minus the best average DTW cost over the templates
    float zDtw = 0.0f;
    float zDetWindow = 0.0f;
    float combined = 0.0f;
    float score = 0.0f;  // on the impostor z scale
};

// Unit-length copy of an embedding; a zero vector stays zero.
Eigen::VectorXf UnitVector(const Eigen::VectorXf& v);

// Full-rate unit embeddings (frames x dims, row-major) to template rate: the mean of each
// pair, re-normalised. A trailing odd frame is dropped.
std::vector<float> DecimateEmbeddings(const std::vector<float>& unitFrames, uint32_t dims);

// Unit embeddings with a center removed and re-normalised (unchanged for an empty center).
std::vector<float> CenterEmbeddings(const std::vector<float>& unitFrames, const std::vector<float>& center,
                                    uint32_t dims);

class UserScorer {
public:
    UserScorer(const UserTemplates& templates, const UserCalibration& calibration);

    void Reset();
    // embedding: the trunk output of this frame; zDet: the detector's z (0 without a head).
    UserEvidence Step(const Eigen::VectorXf& embedding, float zDet);
    // The same, with the distances of a completed pair given (or null when this frame does not
    // complete one): lets calibration compute all distances at once.
    UserEvidence StepWithDistances(const float* pairDistances, float zDet);

    // Distances of template-rate unit embeddings (dims x n) to every template frame: (total x n).
    Eigen::MatrixXf Distances(const Eigen::MatrixXf& unitPairs);
    void SetCalibration(const UserCalibration& calibration) { calibration_ = calibration; }

private:
    UserCalibration calibration_;
    Eigen::VectorXf center_;
    Eigen::MatrixXf frames_;                                       // dims x total template frames
    std::vector<float, CacheLineAllocator<float>> negatedFrames_;  // Distances' kernel matrix, made on first use
    std::vector<float> ones_;
    std::vector<uint32_t> starts_;
    std::vector<SubsequenceDtw> dtw_;
    Eigen::VectorXf pending_;
    Eigen::VectorXf unit_;  // this frame's unit embedding
    uint32_t pendingCount_ = 0;
    Eigen::VectorXf distances_;
    float similarity_ = -2.0f;
    std::vector<float> detRing_;
    uint32_t detNext_ = 0;
    uint32_t detFilled_ = 0;
};

}  // namespace Kwov
