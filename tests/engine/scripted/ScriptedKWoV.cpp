// The fifteen engine functions, answering from the script and logging every call.

#include <algorithm>
#include <optional>

#include "ScriptState.h"
#include "engine/KovraWovSDK.h"

namespace ScriptedEngine {
namespace {

// Answered when a pointer the function has to write through is null, or when an output id has no
// scripted value.
constexpr int32_t statusInvalidArgument = 3;

// Logs the call and tells whether the script makes it fail.
struct Scripted {
    // Refers to the entry inside the log, so whatever a function sets after Begin lands in the
    // logged call.
    Call& call;
    // A set value of 0 still counts as scripted: KWoVInitSession then answers 0 without writing a
    // handle.
    std::optional<int32_t> failure;
};

// Each engine function starts here, so a call is logged even when it is then refused. The handle
// is looked up but not enforced: a call on a closed session goes on, with knownSession false in
// the log.
Scripted Begin(Function function, uint32_t session = 0) {
    State& state = TheState();
    // Calls are numbered per function across all sessions, and failed ones take a number too.
    const size_t index = state.callCounts[function]++;
    Call call;
    call.function = function;
    call.session = session;
    call.knownSession = state.openSessions.count(session) != 0;
    state.calls.push_back(call);
    std::optional<int32_t> failure;
    if (auto every = state.failedEveryCall.find(function); every != state.failedEveryCall.end()) {
        failure = every->second;
    }
    // Looked up second so that the status for one call wins over the status for every call: with 5
    // for every call and 7 for index 2, the calls answer 5, 5, 7, 5.
    if (auto once = state.failedCalls.find({function, index}); once != state.failedCalls.end()) {
        failure = once->second;
    }
    return {state.calls.back(), failure};
}

// Stores and returns the same value, so the log cannot differ from what the caller got.
int32_t Answer(Call& call, int32_t status) {
    call.status = status;
    return status;
}

// No length comes with the pointer: the memory must hold at least imageBytesLogged bytes, and
// callers rule out null first.
std::vector<uint8_t> FirstBytes(const void* image) {
    const auto* bytes = static_cast<const uint8_t*>(image);
    return {bytes, bytes + TheState().imageBytesLogged};
}

}  // namespace
}  // namespace ScriptedEngine

using namespace ScriptedEngine;

extern "C" {

int32_t KWoVSetAttribute(int32_t id, const char* value) {
    Scripted s = Begin(Function::SetAttribute);
    s.call.id = id;
    s.call.nullPointer = value == nullptr;
    if (value != nullptr) {
        s.call.text = value;
    }
    return Answer(s.call, s.failure.value_or(0));
}

int32_t KWoVSetBinAttribute(int32_t id, const void* image) {
    Scripted s = Begin(Function::SetBinAttribute);
    s.call.id = id;
    s.call.nullPointer = image == nullptr;
    if (image != nullptr) {
        s.call.image = FirstBytes(image);
    }
    return Answer(s.call, s.failure.value_or(0));
}

int32_t KWoVInitSession(uint32_t* session) {
    Scripted s = Begin(Function::InitSession);
    // Checked before a handle is taken, so a scripted failure uses up no number and leaves
    // *session alone.
    if (s.failure) {
        return Answer(s.call, *s.failure);
    }
    if (session == nullptr) {
        return Answer(s.call, statusInvalidArgument);
    }
    State& state = TheState();
    *session = state.nextSession++;
    state.openSessions.insert(*session);
    state.createdSessions.push_back(*session);
    s.call.session = *session;
    return Answer(s.call, 0);
}

int32_t KWoVInit(uint32_t session, int32_t component) {
    Scripted s = Begin(Function::Init, session);
    s.call.id = component;
    return Answer(s.call, s.failure.value_or(0));
}

int32_t KWoVSetModel(uint32_t session, const void* model) {
    Scripted s = Begin(Function::SetModel, session);
    s.call.nullPointer = model == nullptr;
    if (model != nullptr) {
        s.call.image = FirstBytes(model);
    }
    return Answer(s.call, s.failure.value_or(0));
}

int32_t KWoVFeedAudioFrame(uint32_t session, const int16_t* samples, uint32_t sampleCount) {
    Scripted s = Begin(Function::FeedAudioFrame, session);
    s.call.count = sampleCount;
    s.call.nullPointer = samples == nullptr;
    if (samples != nullptr) {
        s.call.samples.assign(samples, samples + sampleCount);
    }
    return Answer(s.call, s.failure.value_or(0));
}

int32_t KWoVGetScores(uint32_t session, float* scores, uint32_t* count) {
    Scripted s = Begin(Function::GetScores, session);
    s.call.nullPointer = scores == nullptr;
    // Saved before the code below overwrites *count, so the log keeps the capacity the caller
    // passed.
    if (count != nullptr) {
        s.call.count = *count;
    }
    if (s.failure) {
        return Answer(s.call, *s.failure);
    }
    if (count == nullptr) {
        return Answer(s.call, statusInvalidArgument);
    }
    State& state = TheState();
    // A null array only asks for the size. The queue is untouched, and the size comes from
    // scoresSize, not from the answer waiting in front.
    if (scores == nullptr) {
        *count = state.scoresSize;
        return Answer(s.call, 0);
    }
    if (state.scoreAnswers.empty()) {
        return Answer(s.call, KovraWovSdk::StatusNoScores);
    }
    const ScoreAnswer& answer = state.scoreAnswers.front();
    if (answer.status != 0) {
        // Copied out first, because answer refers into the queue and pop_front destroys it.
        const int32_t status = answer.status;
        state.scoreAnswers.pop_front();
        return Answer(s.call, status);
    }
    // The answer stays queued so the caller can come back with a larger array. With 3 scores
    // waiting and room for 1, *count becomes 3, and the next call with room for 3 gets them.
    if (answer.scores.size() > *count) {
        *count = static_cast<uint32_t>(answer.scores.size());
        return Answer(s.call, KovraWovSdk::StatusBufferTooSmall);
    }
    std::copy(answer.scores.begin(), answer.scores.end(), scores);
    *count = static_cast<uint32_t>(answer.scores.size());
    state.scoreAnswers.pop_front();
    return Answer(s.call, 0);
}

int32_t KWoVGetIntOutput(uint32_t session, int32_t outputId, int32_t* values, uint32_t* count) {
    Scripted s = Begin(Function::GetIntOutput, session);
    s.call.id = outputId;
    s.call.nullPointer = values == nullptr;
    if (count != nullptr) {
        s.call.count = *count;
    }
    State& state = TheState();
    // Size queries with null values count as reads too: when the caller asks for the size first,
    // that is read 0 and the filling call is read 1.
    const size_t read = state.readCounts[outputId]++;
    if (auto failed = state.failedReads.find({outputId, read}); failed != state.failedReads.end()) {
        s.failure = failed->second;
    }
    if (s.failure) {
        return Answer(s.call, *s.failure);
    }
    if (count == nullptr) {
        return Answer(s.call, statusInvalidArgument);
    }
    if (values == nullptr) {
        *count = outputId == KovraWovSdk::OutputFrameSize ? state.frameSizeCount : 1;
        return Answer(s.call, 0);
    }
    // Returns before the switch, so a call without room takes no value from the VAD sequences.
    if (*count < 1) {
        return Answer(s.call, KovraWovSdk::StatusBufferTooSmall);
    }
    switch (outputId) {
    case KovraWovSdk::OutputFrameSize:
        values[0] = state.frameSize;
        break;
    case KovraWovSdk::OutputVadState:
        values[0] = state.vadStates.Next();
        break;
    case KovraWovSdk::OutputVadQuality:
        values[0] = state.vadQualities.Next();
        break;
    default:
        return Answer(s.call, statusInvalidArgument);
    }
    *count = 1;
    return Answer(s.call, 0);
}

int32_t KWoVFlush(uint32_t session) {
    Scripted s = Begin(Function::Flush, session);
    // Returns before Next is called, so a scripted failure takes nothing from the flush sequence.
    if (s.failure) {
        return Answer(s.call, *s.failure);
    }
    return Answer(s.call, TheState().flushStatuses.Next());
}

int32_t KWoVStartEnrollment(uint32_t session) {
    Scripted s = Begin(Function::StartEnrollment, session);
    return Answer(s.call, s.failure.value_or(0));
}

int32_t KWoVStartEnrollmentUtterance(uint32_t session, int32_t reserved) {
    Scripted s = Begin(Function::StartEnrollmentUtterance, session);
    s.call.id = reserved;
    return Answer(s.call, s.failure.value_or(0));
}

int32_t KWoVFinalizeEnrollmentUtterance(uint32_t session) {
    Scripted s = Begin(Function::FinalizeEnrollmentUtterance, session);
    return Answer(s.call, s.failure.value_or(0));
}

int32_t KWoVFinalizeEnrollment(uint32_t session, void** phraseModel) {
    Scripted s = Begin(Function::FinalizeEnrollment, session);
    s.call.nullPointer = phraseModel == nullptr;
    if (s.failure) {
        return Answer(s.call, *s.failure);
    }
    if (phraseModel == nullptr) {
        return Answer(s.call, statusInvalidArgument);
    }
    // The caller gets a pointer into the script's own vector: it must not free it, and the pointer
    // holds only until that vector is changed.
    std::vector<uint8_t>& model = TheState().phraseModel;
    *phraseModel = model.empty() ? nullptr : model.data();
    return Answer(s.call, 0);
}

int32_t KWoVPrepareLpeData(uint32_t session, uint8_t* buffer, uint32_t* size) {
    Scripted s = Begin(Function::PrepareLpeData, session);
    s.call.nullPointer = buffer == nullptr;
    if (size != nullptr) {
        s.call.count = *size;
    }
    if (s.failure) {
        return Answer(s.call, *s.failure);
    }
    if (size == nullptr) {
        return Answer(s.call, statusInvalidArgument);
    }
    State& state = TheState();
    if (buffer == nullptr) {
        *size = static_cast<uint32_t>(state.lpeData.size());
        return Answer(s.call, 0);
    }
    // Unlike in KWoVGetScores, a short buffer gets a cut package and status 0: with 16 bytes
    // scripted and *size 10, the first 10 are copied.
    const size_t written = std::min<size_t>(*size, state.lpeData.size());
    std::copy_n(state.lpeData.begin(), written, buffer);
    *size = state.lpeSizeWrittenBack.value_or(static_cast<uint32_t>(written));
    return Answer(s.call, 0);
}

int32_t KWoVDestroySession(uint32_t session) {
    Scripted s = Begin(Function::DestroySession, session);
    State& state = TheState();
    // Done even when the script fails the call, so the handle counts as closed either way. A
    // second destroy erases nothing but still raises the count.
    state.openSessions.erase(session);
    ++state.destroyCounts[session];
    return Answer(s.call, s.failure.value_or(0));
}
}
