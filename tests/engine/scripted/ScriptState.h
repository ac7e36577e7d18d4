/*
 * Holds everything the scripted engine remembers: the failures to inject, the answers to give and
 * the record of calls and sessions. The control functions write the script into the one State
 * object, and the tests read the record back from it.
 */
#pragma once

// The scripted engine's state, shared by its control functions and its engine functions.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "ScriptedEngine.h"

namespace ScriptedEngine {

// Values handed out one per call, then a fixed value for ever.
class Sequence {
public:
    Sequence(std::vector<int32_t> values, int32_t after) : values(std::move(values)), after(after) {}
    // With values {1, 0} and after 5, the calls give 1, 0, 5, 5 and so on. An empty list gives the
    // fallback from the first call.
    int32_t Next() { return next < values.size() ? values[next++] : after; }

private:
    std::vector<int32_t> values;
    size_t next = 0;
    int32_t after;
};

// The default member values are the script of an untouched engine, and Reset relies on them.
struct State {
    std::map<std::pair<Function, size_t>, int32_t> failedCalls;
    std::map<Function, int32_t> failedEveryCall;
    std::map<std::pair<int32_t, size_t>, int32_t> failedReads;
    std::map<Function, size_t> callCounts;
    std::map<int32_t, size_t> readCounts;

    int32_t frameSize = 160;
    uint32_t frameSizeCount = 1;
    uint32_t scoresSize = 1;
    std::deque<ScoreAnswer> scoreAnswers;
    Sequence vadStates{{}, 0};
    Sequence vadQualities{{}, 100};
    Sequence flushStatuses{{}, -1};
    std::vector<uint8_t> phraseModel = PhraseModelOfSize(32);
    std::vector<uint8_t> lpeData{'K', 'W', 'O', 'V', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::optional<uint32_t> lpeSizeWrittenBack;
    size_t imageBytesLogged = 16;

    uint32_t nextSession = 0x100;
    std::set<uint32_t> openSessions;
    std::vector<uint32_t> createdSessions;
    std::map<uint32_t, int> destroyCounts;
    std::vector<Call> calls;
};

State& TheState();

}  // namespace ScriptedEngine
