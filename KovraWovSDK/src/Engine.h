#pragma once

// Engine-wide state: attributes, the models of attributes 1 and 2, the session table and the
// impostor evidence cache. One mutex guards it all; every C entry point holds it.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "Constraints.h"
#include "EnrollmentTrainer.h"
#include "Models.h"
#include "Session.h"
#include "Status.h"

namespace kwov {

class Engine {
public:
    static constexpr size_t kMaxSessions = 64;
    static constexpr uint32_t kDefaultHop = 160;

    static Engine& Instance();

    std::mutex& Mutex() { return mutex_; }

    Status SetAttribute(int32_t id, const char* value);
    Status SetBinAttribute(int32_t id, const void* image);

    Status CreateSession(uint32_t* handle);
    Status DestroySession(uint32_t handle);
    Session* Find(uint32_t handle);

    const Constraints& CurrentConstraints() const { return constraints_; }
    uint32_t DefaultHop() const { return acoustic_ ? acoustic_->frontEnd.hop : kDefaultHop; }
    std::shared_ptr<const AcousticModel> Acoustic() const { return acoustic_; }
    std::shared_ptr<const ZNormPopulation> ZNorm() const { return znorm_; }

    // Trunk outputs over the impostor segments: those stored in the population for this
    // acoustic model, else computed once per model pair.
    std::shared_ptr<const std::vector<EvidenceSequence>> ImpostorEvidence(
        const std::shared_ptr<const AcousticModel>& acoustic, const std::shared_ptr<const ZNormPopulation>& znorm);

private:
    std::mutex mutex_;
    Constraints constraints_;
    std::shared_ptr<const AcousticModel> acoustic_;
    std::shared_ptr<const ZNormPopulation> znorm_;
    // The images as last accepted: the adapter hands the same files to every session.
    std::vector<uint8_t> acousticImage_, znormImage_;
    std::map<uint32_t, std::unique_ptr<Session>> sessions_;
    uint32_t nextHandle_ = 1;

    // The models the cached evidence was computed from (held, so their addresses stay unique).
    std::shared_ptr<const AcousticModel> cachedAcoustic_;
    std::shared_ptr<const ZNormPopulation> cachedZNorm_;
    std::shared_ptr<const std::vector<EvidenceSequence>> cachedEvidence_;
};

}  // namespace kwov
