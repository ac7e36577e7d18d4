/*
 * Keeps the process-wide tables that tie threads, parsed images and sessions together. What a
 * thread sets gathers in its own entry of threadAttributes_, and CreateSession hands that entry's
 * attributes to the new session. FindThread moves the entry it finds to the front of the list;
 * eviction and CreateSession both depend on that order. Parsed models are shared by pointer, so
 * the same image set twice gives the same object, which is also how the evidence cache recognises
 * a pair. No method here takes the mutex, so callers must hold it.
 */
#include "Engine.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "Diagnostics.h"
#include "ImageFrame.h"
#include "ImpostorEvidence.h"
#include "KovraWovSDK.h"

namespace Kwov {

Engine& Engine::Instance() {
    static Engine engine;
    return engine;
}

Status Engine::SetAttribute(int32_t id, const char* value) {
    if (value == nullptr) return InvalidArgument;
    if (id == KovraWovSdk::AttributeLogLevel) {
        int32_t level = 0;
        if (!ParseDecimal(value, level)) return InvalidArgument;
        SetDiagnosticsLevel(level);
        return Ok;
    }
    if (id == KovraWovSdk::AttributeFirmwareConstraints) {
        // The parser writes straight into the thread's entry, so the entry must exist first. The
        // log level above is global and needs none.
        Attributes* attributes = StagingAttributes();
        if (attributes == nullptr) return NoResources;
        std::vector<std::string> ignored;
        if (!ParseConstraints(value, attributes->constraints, ignored)) {
            Diag(1, "firmware constraints rejected: %s", value);
            return InvalidArgument;
        }
        for (const auto& key : ignored) Diag(3, "firmware constraint ignored: %s", key.c_str());
        return Ok;
    }
    return InvalidArgument;
}

namespace {

// A number of the calling thread, never given to another (a thread id may be, once its thread
// ended). Plain data: a thread-local object with a destructor is not safe in every runtime.
uint64_t CallingThreadNumber() {
    // Counting starts at 1 so that 0 can mean no number yet, here and in CreateSession. It is
    // atomic because threads may take their first number at the same moment.
    static std::atomic<uint64_t> next{1};
    thread_local uint64_t number = 0;
    if (number == 0) number = next++;
    return number;
}

}  // namespace

Engine::ThreadEntry* Engine::FindThread() {
    const uint64_t number = CallingThreadNumber();
    auto it = std::find_if(threadAttributes_.begin(), threadAttributes_.end(),
                           [&](const ThreadEntry& entry) { return entry.thread == number; });
    if (it == threadAttributes_.end()) return nullptr;
    // Splicing relinks the node without copying it, so pointers to the entry stay valid.
    threadAttributes_.splice(threadAttributes_.begin(), threadAttributes_, it);
    return &threadAttributes_.front();
}

const Attributes& Engine::ThreadAttributes() {
    static const Attributes defaults;
    ThreadEntry* entry = FindThread();
    if (entry == nullptr) return defaults;
    // Handing the attributes out counts as a session taking them. From here the entry may be
    // forgotten, unless the thread has open sessions.
    entry->staged = false;
    return entry->attributes;
}

Attributes* Engine::StagingAttributes() {
    // A thread that already has an entry gets it back whatever the limits; only new threads can be
    // refused.
    if (ThreadEntry* entry = FindThread()) {
        entry->staged = true;
        return &entry->attributes;
    }
    const auto staged = size_t(std::count_if(threadAttributes_.begin(), threadAttributes_.end(),
                                             [](const ThreadEntry& entry) { return entry.staged; }));
    if (staged >= kStagedThreadsKept) {
        Diag(1, "attributes refused: %u threads wait with attributes set for a session", unsigned(staged));
        return nullptr;
    }
    threadAttributes_.push_front({CallingThreadNumber(), Attributes{}, true});
    // Forget the thread unheard of longest among those whose sessions took what they set.
    if (threadAttributes_.size() > kThreadsKept) {
        // The search runs from the back, where the longest unheard entries are. The new entry is
        // staged and so cannot be picked. If every entry is staged or has open sessions, none is
        // dropped and the list grows past kThreadsKept.
        const auto oldest = std::find_if(threadAttributes_.rbegin(), threadAttributes_.rend(),
                                         [](const ThreadEntry& entry) { return !entry.staged && entry.sessions == 0; });
        // A reverse iterator's base is the element after the one it denotes, so it is advanced
        // once before the conversion to erase the right entry.
        if (oldest != threadAttributes_.rend()) threadAttributes_.erase(std::next(oldest).base());
    }
    return &threadAttributes_.front().attributes;
}

template <typename Model, typename Parse>
Status Engine::Accept(const void* image, std::deque<AcceptedImage<Model>>& accepted, Parse parse,
                      std::shared_ptr<const Model>& model) {
    for (auto it = accepted.begin(); it != accepted.end(); ++it) {
        if (it->known.Matches(image)) {
            model = it->model;
            // Moves the hit to the front and keeps the others in order: a hit on C in A B C D
            // gives C A B D. The model is copied out first, because afterwards the iterator's
            // place holds another image.
            std::rotate(accepted.begin(), it, std::next(it));
            return Ok;
        }
    }
    // Parsed into a fresh object, so a rejected image changes neither the list nor the model the
    // thread had before.
    auto parsed = std::make_shared<Model>();
    if (const Status s = parse(image, *parsed); s != Ok) return s;
    accepted.push_front({KnownImage(image), parsed});
    // Drops only the list's own reference; a model still held elsewhere lives on.
    if (accepted.size() > kAcceptedImagesKept) accepted.pop_back();
    model = std::move(parsed);
    return Ok;
}

Status Engine::SetBinAttribute(int32_t id, const void* image) {
    if (image == nullptr) return InvalidArgument;
    if (id != KovraWovSdk::BinAttributeAcousticModel && id != KovraWovSdk::BinAttributeZnormPopulation)
        return InvalidArgument;
    Attributes* staging = StagingAttributes();
    if (staging == nullptr) return NoResources;
    Attributes& attributes = *staging;
    if (id == KovraWovSdk::BinAttributeAcousticModel) {
        const Status s = Accept(image, acousticImages_, ParseAcousticModel, attributes.acoustic);
        if (s != Ok) Diag(1, "acoustic model rejected (status %d)", s);
        return s;
    }
    const Status s = Accept(image, znormImages_, ParseZNormPopulation, attributes.znorm);
    if (s != Ok) Diag(1, "ZNorm population rejected (status %d)", s);
    return s;
}

Status Engine::CreateSession(uint32_t* handle) {
    if (handle == nullptr) return InvalidArgument;
    if (sessions_.size() >= kMaxSessions) return NoResources;
    while (nextHandle_ == 0 || sessions_.count(nextHandle_) != 0) ++nextHandle_;
    // The loop above passes over 0 and handles still open, which matters once the counter has
    // wrapped around.
    const uint32_t h = nextHandle_++;
    auto session = std::make_unique<Session>();
    session->Adopt(ThreadAttributes());
    // While the session lives, its thread's attributes stay for the KWoVInit calls to come.
    const uint64_t thread = threadAttributes_.empty() ? 0 : threadAttributes_.front().thread;
    const bool known = thread == CallingThreadNumber();
    if (known)
        sessionThreads_[h] = thread;
    else
        sessionThreads_.erase(h);
    sessions_.emplace(h, std::move(session));
    // Counted only once the session is in the table, so an insertion that throws does not leave
    // the entry pinned by a session that does not exist.
    if (known) ++threadAttributes_.front().sessions;
    *handle = h;
    return Ok;
}

Status Engine::DestroySession(uint32_t handle) {
    if (sessions_.erase(handle) == 0) return UnknownSession;
    const auto creator = sessionThreads_.find(handle);
    if (creator == sessionThreads_.end()) return Ok;
    // Looked up by the recorded number, since the thread destroying a session need not be the one
    // that created it. At a count of 0 the entry can be forgotten again.
    for (ThreadEntry& entry : threadAttributes_)
        if (entry.thread == creator->second && entry.sessions > 0) --entry.sessions;
    sessionThreads_.erase(creator);
    return Ok;
}

// The table keeps ownership: the pointer is good only until DestroySession is called for this
// handle.
Session* Engine::Find(uint32_t handle) {
    auto it = sessions_.find(handle);
    return it == sessions_.end() ? nullptr : it->second.get();
}

std::shared_ptr<const std::vector<EvidenceSequence>> Engine::ImpostorEvidence(
    const std::shared_ptr<const AcousticModel>& acoustic, const std::shared_ptr<const ZNormPopulation>& znorm) {
    if (!acoustic || !znorm) return nullptr;
    if (auto stored = StoredEvidence(acoustic, znorm)) return stored;
    // Compares addresses, not contents, and remembers one pair only, so alternating between two
    // pairs without stored evidence computes it anew at each switch.
    if (cachedEvidence_ && cachedAcoustic_ == acoustic && cachedZNorm_ == znorm) return cachedEvidence_;
    // The pair is recorded after the computation returns, so if it throws, the old evidence still
    // matches its old models.
    cachedEvidence_ = std::make_shared<const std::vector<EvidenceSequence>>(ComputeEvidence(*acoustic, *znorm));
    cachedAcoustic_ = acoustic;
    cachedZNorm_ = znorm;
    return cachedEvidence_;
}

}  // namespace Kwov
