#pragma once

// Engine-wide state: the session table, the images of attributes 1 and 2 accepted lately (so
// the same bytes are not parsed again) and the impostor evidence cache. The attributes
// themselves belong to the thread that set them (Attributes.h). One mutex guards it all; every
// C entry point holds it.

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "Attributes.h"
#include "Constraints.h"
#include "DecodedImages.h"
#include "EnrollmentTrainer.h"
#include "KnownImage.h"
#include "Models.h"
#include "Session.h"
#include "Status.h"

namespace Kwov {

class Engine {
public:
    static constexpr size_t kMaxSessions = 64;
    // Accepted images kept per attribute: one per pack that hosts alternate between.
    static constexpr size_t kAcceptedImagesKept = 4;
    // Threads whose attributes are kept; the one unheard of longest is forgotten first, and
    // its sessions then start without models (status 6) until it sets them again. A thread
    // that set attributes and has not opened or initialised a session since, or that created a
    // session still open, is never forgotten: up to kStagedThreadsKept threads waiting to open
    // a session, beyond which a new thread's first set is refused (status 8) rather than its
    // session later finding no models.
    static constexpr size_t kThreadsKept = 64;
    static constexpr size_t kStagedThreadsKept = 256;

    static Engine& Instance();

    std::mutex& Mutex() { return mutex_; }

    Status SetAttribute(int32_t id, const char* value);
    Status SetBinAttribute(int32_t id, const void* image);

    // The calling thread's attributes as it last set them (defaults for a thread that set none),
    // for a session to adopt: they are no longer staged.
    const Attributes& ThreadAttributes();

    // The models set on sessions, decoded once for all of them.
    DecodedImages& ModelImages() { return modelImages_; }

    Status CreateSession(uint32_t* handle);
    Status DestroySession(uint32_t handle);
    Session* Find(uint32_t handle);

    // Trunk outputs over the impostor segments: those stored in the population for this
    // acoustic model, else computed once per model pair.
    std::shared_ptr<const std::vector<EvidenceSequence>> ImpostorEvidence(
        const std::shared_ptr<const AcousticModel>& acoustic, const std::shared_ptr<const ZNormPopulation>& znorm);

private:
    template <typename Model>
    struct AcceptedImage {
        KnownImage known;
        std::shared_ptr<const Model> model;
    };
    // The model of an image parsed before, or of this one parsed now; newest first.
    template <typename Model, typename Parse>
    Status Accept(const void* image, std::deque<AcceptedImage<Model>>& accepted, Parse parse,
                  std::shared_ptr<const Model>& model);

    struct ThreadEntry {
        uint64_t thread = 0;
        Attributes attributes;
        bool staged = false;    // set since the thread last opened or initialised a session
        uint32_t sessions = 0;  // sessions it created that are open
    };
    // The calling thread's entry, heard of now; null when it has none.
    ThreadEntry* FindThread();
    // The calling thread's attributes, to set: staged until its next session; null when the
    // thread is new and kStagedThreadsKept other threads wait with staged attributes.
    Attributes* StagingAttributes();

    std::mutex mutex_;
    // By thread, the thread heard of last first.
    std::list<ThreadEntry> threadAttributes_;
    // The adapter hands the same files to every session of a language.
    std::deque<AcceptedImage<AcousticModel>> acousticImages_;
    std::deque<AcceptedImage<ZNormPopulation>> znormImages_;
    DecodedImages modelImages_;
    std::map<uint32_t, std::unique_ptr<Session>> sessions_;
    std::map<uint32_t, uint64_t> sessionThreads_;  // the thread that created each session, if known
    uint32_t nextHandle_ = 1;

    // The models the cached evidence was computed from (held, so their addresses stay unique).
    std::shared_ptr<const AcousticModel> cachedAcoustic_;
    std::shared_ptr<const ZNormPopulation> cachedZNorm_;
    std::shared_ptr<const std::vector<EvidenceSequence>> cachedEvidence_;
};

}  // namespace Kwov
