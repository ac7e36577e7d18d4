#pragma once

// The severity levels the adapter attaches to its log lines. The numbers are what the host's
// logger receives and what operators filter on, so they never change.
namespace LogLevel {

enum Value : int {
    NoLogs = 0,        // a setting only: no line is ever logged at it
    Failure = 1,       // failed steps, rejected inputs
    Unusable = 2,      // invalid configuration, unusable files, failing stream or media-buffer calls
    WorkedAround = 3,  // problems worked around: fallback values, unexpected hardware answers
    Flow = 4,          // entry and exit lines, registry values, decisions such as the model used
    Detail = 5,        // parameters, sizes, scores, per-recording lines
};

}  // namespace LogLevel
