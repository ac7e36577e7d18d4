/*
 * Lets tests script the engine's answers and read back what it was asked to do. Each function
 * works on the single object behind TheState, so settings last until they are replaced or Reset is
 * called. A test therefore resets first, then scripts, then runs the code and reads the calls.
 */
#include "ScriptedEngine.h"

#include <cstring>

#include "ScriptState.h"

namespace ScriptedEngine {

State& TheState() {
    static State state;
    return state;
}

// Assigning a new State drops the script and the record together. Session numbers start again at
// 0x100, so they are not unique across cases.
void Reset() { TheState() = State(); }

void FailCall(Function function, size_t callIndex, int32_t status) {
    TheState().failedCalls[{function, callIndex}] = status;
}

void FailEveryCall(Function function, int32_t status) { TheState().failedEveryCall[function] = status; }

void FailIntOutput(int32_t outputId, size_t readIndex, int32_t status) {
    TheState().failedReads[{outputId, readIndex}] = status;
}

void SetFrameSize(int32_t value, uint32_t count) {
    TheState().frameSize = value;
    TheState().frameSizeCount = count;
}

void SetScoresSize(uint32_t size) { TheState().scoresSize = size; }

void QueueScores(const std::vector<ScoreAnswer>& answers) {
    // Answers are added behind those already queued, while the setters for sequences replace the
    // earlier script.
    TheState().scoreAnswers.insert(TheState().scoreAnswers.end(), answers.begin(), answers.end());
}

void SetVadStates(const std::vector<int32_t>& sequence, int32_t after) {
    TheState().vadStates = Sequence(sequence, after);
}

void SetVadQualities(const std::vector<int32_t>& sequence, int32_t after) {
    TheState().vadQualities = Sequence(sequence, after);
}

void SetFlushStatuses(const std::vector<int32_t>& sequence, int32_t after) {
    TheState().flushStatuses = Sequence(sequence, after);
}

void SetPhraseModel(const std::vector<uint8_t>& model) { TheState().phraseModel = model; }

void SetLpeData(const std::vector<uint8_t>& package) { TheState().lpeData = package; }

void SetLpeSizeWrittenBack(uint32_t size) { TheState().lpeSizeWrittenBack = size; }

void SetImageBytesLogged(size_t count) { TheState().imageBytesLogged = count; }

std::vector<uint8_t> PhraseModelOfSize(uint32_t size) {
    // Bytes 8 to 11 hold the size, so the buffer never gets shorter than 12 bytes. A size of 5
    // gives a 12 byte buffer whose size field still says 5.
    std::vector<uint8_t> model(size < 12 ? 12 : size, 0);
    std::memcpy(model.data(), "PHRS", 4);
    std::memcpy(model.data() + 8, &size, sizeof(size));
    return model;
}

// Returns a copy, so a list taken by a test does not change when the engine is called again.
std::vector<Call> Calls() { return TheState().calls; }

std::vector<Call> CallsOf(Function function) {
    std::vector<Call> selected;
    for (const Call& call : TheState().calls) {
        if (call.function == function) {
            selected.push_back(call);
        }
    }
    return selected;
}

size_t CountOf(Function function) { return CallsOf(function).size(); }

std::vector<uint32_t> CreatedSessions() { return TheState().createdSessions; }

int DestroyCount(uint32_t session) {
    const auto found = TheState().destroyCounts.find(session);
    // A session without an entry counts as destroyed 0 times, which also holds for a number that
    // was never handed out.
    return found == TheState().destroyCounts.end() ? 0 : found->second;
}

std::vector<int16_t> FedSamples() {
    std::vector<int16_t> samples;
    for (const Call& call : TheState().calls) {
        if (call.function == Function::FeedAudioFrame) {
            // Frames are joined in call order and their borders are lost. CallsOf keeps them
            // apart.
            samples.insert(samples.end(), call.samples.begin(), call.samples.end());
        }
    }
    return samples;
}

}  // namespace ScriptedEngine
