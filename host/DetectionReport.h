#pragma once

// What detect and listen print while they listen: a line per input, each hit as it happens (a
// table row, or with --json one JSON object a line), the per-frame scores (--scores) and, with
// --truth, what was found, missed and falsely detected and how soon after each phrase's end;
// then a summary.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/CommandLine.h"
#include "host/HostOperations.h"
#include "host/Truth.h"

namespace Kwd {

// Why a window counted: its score against the threshold it was judged by.
std::string DetectionReason(const Detection& detection);

class DetectionReport {
public:
    // Opens --scores and reads --truth; throws KwdError when either cannot be used.
    DetectionReport(const Options& options, const std::string& command);
    ~DetectionReport();
    DetectionReport(const DetectionReport&) = delete;
    DetectionReport& operator=(const DetectionReport&) = delete;

    // Before an input: says what is heard, with which model and threshold.
    void BeginInput(const std::string& name, const char* kind, uint16_t language, double threshold,
                    std::optional<double> armedThreshold);
    // The detector's score for the frame ending at `endSample` of the current input; every score
    // is to be given, so that an input without detections can say how close it came.
    void Score(uint64_t endSample, float score, double threshold);
    void Detected(const Detection& detection);
    void EndInput(double seconds);

    // The final summary, then the scores file closed; returns the exit code: 0 when something was
    // detected (with --truth: every phrase found and no false alarm), else 1.
    int Finish();

private:
    std::string ScoresName() const;

    const Options& options;
    std::string command;
    std::FILE* scores = nullptr;
    std::optional<std::vector<Phrase>> truth;
    std::unique_ptr<TruthJudge> judge;
    TruthScore score;
    std::string input;
    double threshold = 0;
    std::vector<Detection> detections;  // of all inputs, for the summary
    std::vector<double> latencies;      // of every phrase found, in seconds
    size_t inputDetections = 0;
    std::optional<float> bestScore;  // of the current input's windows
    bool headed = false;
    struct InputSummary {
        std::string name;
        double seconds;
        size_t detections;
        std::optional<float> bestScore;
    };
    std::vector<InputSummary> inputs;
    const char* kind = "";
    uint16_t language = 0;
};

}  // namespace Kwd
