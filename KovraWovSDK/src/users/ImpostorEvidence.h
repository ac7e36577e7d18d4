#pragma once

// What enrolment needs from the impostor segments (their unit embeddings), computed from the
// models, and a ZNorm population image that carries it, so enrolment need not compute it.

#include <cstdint>
#include <memory>
#include <vector>

#include "images/Models.h"
#include "core/Status.h"

namespace Kwov {

// The unit embeddings of every impostor segment, each through a fresh trunk.
std::vector<EvidenceSequence> ComputeEvidence(const AcousticModel& acoustic, const ZNormPopulation& znorm);

// The evidence the population stores for this acoustic model; null when it stores none for it.
std::shared_ptr<const std::vector<EvidenceSequence>> StoredEvidence(
    const std::shared_ptr<const AcousticModel>& acoustic, const std::shared_ptr<const ZNormPopulation>& znorm);

// The ZNorm population image with the evidence for this acoustic model stored in it (an IMPE
// chunk, replacing any earlier one); its other chunks are kept byte for byte.
Status WithImpostorEvidence(const void* acousticImage, const void* znormImage, std::vector<uint8_t>& out);

}  // namespace Kwov
