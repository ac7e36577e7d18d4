// The fifteen exported engine functions. Each takes the engine lock, finds its session and
// delegates; status codes are listed in Status.h. No exception leaves the library.

#include "KovraWovSDK.h"

#include "core/Diagnostics.h"
#include "api/Engine.h"

using Kwov::Engine;
using Kwov::Session;

namespace {

// Failures (not the -1 answers) are reported at diagnostics level 2 with the function's name.
template <typename Work>
int32_t Guarded(const char* name, Work work) {
    // The lock lives inside the try block, so it is released before Diag runs. It is a plain
    // std::mutex, which is not recursive: work must not call another exported function, or the
    // thread would lock it twice.
    int32_t status = Kwov::NoResources;
    try {
        std::lock_guard<std::mutex> lock(Engine::Instance().Mutex());
        status = work(Engine::Instance());
    } catch (...) {
        status = Kwov::NoResources;  // allocation failure: nothing else throws
    }
    if (status > 0) Kwov::Diag(2, "%s: status %d", name, status);
    return status;
}

// The session pointer stays usable throughout work because KWoVDestroySession needs the same lock.
// An unknown handle is answered before work runs.
template <typename Work>
int32_t WithSession(const char* name, uint32_t handle, Work work) {
    return Guarded(name, [&](Engine& engine) -> int32_t {
        Session* session = engine.Find(handle);
        if (session == nullptr) return Kwov::UnknownSession;
        try {
            return work(engine, *session);
        } catch (...) {
            // The session is told first, while it is still at hand, and the rethrow then lets
            // Guarded turn the exception into NoResources.
            session->ResourcesLost();
            throw;
        }
    });
}

}  // namespace

extern "C" {

// Needs no session handle. A session sees the new value only when it next takes the thread's
// attributes, as KWoVInit does.
int32_t KWoVSetAttribute(int32_t id, const char* value) {
    return Guarded("KWoVSetAttribute", [&](Engine& e) { return e.SetAttribute(id, value); });
}

int32_t KWoVSetBinAttribute(int32_t id, const void* image) {
    return Guarded("KWoVSetBinAttribute", [&](Engine& e) { return e.SetBinAttribute(id, image); });
}

// Uses Guarded directly, since there is no handle to look up before the session exists.
int32_t KWoVInitSession(uint32_t* session) {
    return Guarded("KWoVInitSession", [&](Engine& e) { return e.CreateSession(session); });
}

int32_t KWoVInit(uint32_t session, int32_t component) {
    return WithSession("KWoVInit", session, [&](Engine& e, Session& s) {
        // These are the attributes of the calling thread, so the thread that set the models must
        // also be the one to call KWoVInit.
        const Kwov::Attributes& attributes = e.ThreadAttributes();
        // Adopt comes before Init and cannot refuse, so the constraints and hop are taken over
        // even when Init then returns an error.
        s.Adopt(attributes);
        return s.Init(component, attributes.acoustic, attributes.znorm);
    });
}

// Hands the session the engine's store of decoded images, through which SetModel decodes instead
// of decoding the image directly.
int32_t KWoVSetModel(uint32_t session, const void* model) {
    return WithSession("KWoVSetModel", session,
                       [&](Engine& e, Session& s) { return s.SetModel(model, &e.ModelImages()); });
}

int32_t KWoVFeedAudioFrame(uint32_t session, const int16_t* samples, uint32_t sampleCount) {
    return WithSession("KWoVFeedAudioFrame", session,
                       [&](Engine&, Session& s) { return s.Feed(samples, sampleCount); });
}

int32_t KWoVGetScores(uint32_t session, float* scores, uint32_t* count) {
    return WithSession("KWoVGetScores", session, [&](Engine&, Session& s) { return s.GetScores(scores, count); });
}

// The hop passed on is the one the session adopted, not that of the calling thread's present
// attributes, so the answer does not depend on which thread asks.
int32_t KWoVGetIntOutput(uint32_t session, int32_t outputId, int32_t* values, uint32_t* count) {
    return WithSession("KWoVGetIntOutput", session,
                       [&](Engine&, Session& s) { return s.GetIntOutput(outputId, values, count, s.AdoptedHop()); });
}

int32_t KWoVFlush(uint32_t session) {
    return WithSession("KWoVFlush", session, [&](Engine&, Session& s) { return s.Flush(); });
}

int32_t KWoVStartEnrollment(uint32_t session) {
    return WithSession("KWoVStartEnrollment", session,
                       [&](Engine& e, Session& s) { return s.StartEnrollment(&e.ModelImages()); });
}

// The second argument is accepted and ignored.
int32_t KWoVStartEnrollmentUtterance(uint32_t session, int32_t /*reserved*/) {
    return WithSession("KWoVStartEnrollmentUtterance", session,
                       [&](Engine&, Session& s) { return s.StartUtterance(s.AdoptedConstraints()); });
}

int32_t KWoVFinalizeEnrollmentUtterance(uint32_t session) {
    return WithSession("KWoVFinalizeEnrollmentUtterance", session,
                       [&](Engine&, Session& s) { return s.FinalizeUtterance(s.AdoptedConstraints()); });
}

int32_t KWoVFinalizeEnrollment(uint32_t session, void** phraseModel) {
    return WithSession("KWoVFinalizeEnrollment", session, [&](Engine& e, Session& s) {
        // The session gets the engine's evidence through a callback instead of a reference to the
        // engine. The callback captures the engine by reference, so it must not be kept after this
        // call returns.
        return s.FinalizeEnrollment(
            phraseModel, [&](const auto& acoustic, const auto& znorm) { return e.ImpostorEvidence(acoustic, znorm); });
    });
}

int32_t KWoVPrepareLpeData(uint32_t session, uint8_t* buffer, uint32_t* size) {
    return WithSession("KWoVPrepareLpeData", session,
                       [&](Engine&, Session& s) { return s.PrepareLpe(buffer, size, s.AdoptedConstraints()); });
}

// Goes through Guarded and not WithSession, whose exception handler would call into the session
// after it may have been destroyed.
int32_t KWoVDestroySession(uint32_t session) {
    return Guarded("KWoVDestroySession", [&](Engine& e) { return e.DestroySession(session); });
}

}  // extern "C"
