#pragma once

// Turns enrolment takes into a user's templates and calibration: impostor statistics of the
// template similarity and of the combined evidence, and a leave-one-out check among the takes.

#include <Eigen/Dense>
#include <cstdint>
#include <vector>

#include "core/ModelParts.h"
#include "core/Status.h"
#include "users/UtteranceCapture.h"

namespace Kwov {

struct TrainedUser {
    UserTemplates templates;
    UserCalibration calibration;
    std::vector<uint32_t> keptTakes;  // indices of the takes used as templates
};

class EnrollmentTrainer {
public:
    static constexpr float kStepPenalty = 0.1f;
    // Weight of the template evidence beside the detector's (weight 1) when both are present.
    static constexpr float kDtwWeightWithDetector = 0.5f;
    static constexpr uint32_t kDetWindowFrames = 15;

    EnrollmentTrainer(const std::vector<EvidenceSequence>& impostors, bool hasDetector, uint32_t dims);

    Status Train(const std::vector<EnrollmentTake>& takes, TrainedUser& out) const;

    // Highest score of a sequence against templates under a calibration.
    float PeakScore(const UserTemplates& templates, const UserCalibration& calibration,
                    const EvidenceSequence& sequence) const;

private:
    // Takes are given as their templates (template rate, centered unit rows). Each impostor
    // segment's distances to the takes are made just before its replay and dropped after it:
    // a small product that stays in the cache, instead of a matrix of every segment's distances.
    UserCalibration Calibrate(const std::vector<std::vector<float>>& takes, const std::vector<uint32_t>& which) const;
    UserTemplates TemplatesOf(const std::vector<std::vector<float>>& templates,
                              const std::vector<uint32_t>& which) const;

    const std::vector<EvidenceSequence>& impostors_;
    bool hasDetector_;
    uint32_t dims_;
    std::vector<float> center_;  // mean unit embedding of the impostor segments
};

}  // namespace Kwov
