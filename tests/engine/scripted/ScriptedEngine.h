#pragma once

// A keyword engine of the tests' own, built as the library the adapter imports by name. It does
// no acoustic work: every answer comes from a script, and every call is logged with its arguments.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#if defined(_WIN32)
#if defined(SCRIPTED_ENGINE_BUILD)
#define SCRIPTED_ENGINE_API __declspec(dllexport)
#else
#define SCRIPTED_ENGINE_API __declspec(dllimport)
#endif
#else
#define SCRIPTED_ENGINE_API __attribute__((visibility("default")))
#endif

namespace ScriptedEngine {

enum class Function {
    SetAttribute,
    SetBinAttribute,
    InitSession,
    Init,
    SetModel,
    FeedAudioFrame,
    GetScores,
    GetIntOutput,
    Flush,
    StartEnrollment,
    StartEnrollmentUtterance,
    FinalizeEnrollmentUtterance,
    FinalizeEnrollment,
    PrepareLpeData,
    DestroySession,
};

struct Call {
    Function function;
    uint32_t session = 0;        // handle argument; for InitSession the handle written
    bool knownSession = false;   // the handle was open when the call came
    int32_t id = 0;              // attribute id, component, output id or the reserved argument
    uint32_t count = 0;          // sample count, or the capacity passed in
    bool nullPointer = false;    // the array, buffer, text or image pointer was null
    std::string text;            // text attribute
    std::vector<uint8_t> image;  // the first bytes behind an image or model pointer
    std::vector<int16_t> samples;
    int32_t status = 0;  // what the engine answered
};

// One answer of KWoVGetScores with an array. Status 0 writes the scores, or answers 2 with the
// size needed (and keeps the answer for the next call) when they do not fit; any other status is
// returned as it is.
struct ScoreAnswer {
    int32_t status = 0;
    std::vector<float> scores;
};

// Script. Reset restores every default and empties the log:
// frame size 160 (count 1), scores size 1, no scores (-1) once the queued answers are used up,
// VAD state 0 and quality 100 after their sequences, flush drained (-1) after its sequence,
// a 32-byte phrase model, a 16-byte LPE package beginning "KWOV".
SCRIPTED_ENGINE_API void Reset();
// The callIndex-th call (from 0) of the function answers status and does nothing else.
SCRIPTED_ENGINE_API void FailCall(Function function, size_t callIndex, int32_t status);
// Every call of the function answers status.
SCRIPTED_ENGINE_API void FailEveryCall(Function function, int32_t status);
// The readIndex-th KWoVGetIntOutput read (from 0) of this output answers status.
SCRIPTED_ENGINE_API void FailIntOutput(int32_t outputId, size_t readIndex, int32_t status);
SCRIPTED_ENGINE_API void SetFrameSize(int32_t value, uint32_t count = 1);
SCRIPTED_ENGINE_API void SetScoresSize(uint32_t size);
SCRIPTED_ENGINE_API void QueueScores(const std::vector<ScoreAnswer>& answers);
SCRIPTED_ENGINE_API void SetVadStates(const std::vector<int32_t>& sequence, int32_t after);
SCRIPTED_ENGINE_API void SetVadQualities(const std::vector<int32_t>& sequence, int32_t after);
SCRIPTED_ENGINE_API void SetFlushStatuses(const std::vector<int32_t>& sequence, int32_t after);
// Empty: KWoVFinalizeEnrollment succeeds with a null model.
SCRIPTED_ENGINE_API void SetPhraseModel(const std::vector<uint8_t>& model);
SCRIPTED_ENGINE_API void SetLpeData(const std::vector<uint8_t>& package);
// What the filling call writes back into the size (by default the bytes written).
SCRIPTED_ENGINE_API void SetLpeSizeWrittenBack(uint32_t size);
// How many bytes behind each image pointer are logged (default 16).
SCRIPTED_ENGINE_API void SetImageBytesLogged(size_t count);

// A phrase model of this size carrying the size at byte offset 8.
SCRIPTED_ENGINE_API std::vector<uint8_t> PhraseModelOfSize(uint32_t size);

// Log.
SCRIPTED_ENGINE_API std::vector<Call> Calls();
SCRIPTED_ENGINE_API std::vector<Call> CallsOf(Function function);
SCRIPTED_ENGINE_API size_t CountOf(Function function);
// Handles made by KWoVInitSession, in order, and how often each was destroyed.
SCRIPTED_ENGINE_API std::vector<uint32_t> CreatedSessions();
SCRIPTED_ENGINE_API int DestroyCount(uint32_t session);
// Every sample fed, frame after frame.
SCRIPTED_ENGINE_API std::vector<int16_t> FedSamples();

}  // namespace ScriptedEngine
