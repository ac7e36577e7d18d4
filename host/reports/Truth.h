#pragma once

// Scoring detections against when the phrase was really said (--truth FILE.csv).
// The file: one phrase a line, "start,end" in seconds, or "file,start,end" when several inputs
// are scored at once (the file as given on the command line, or its name alone); lines starting
// with '#' and a heading line that is not numbers are skipped.

#include <cstddef>
#include <string>
#include <vector>

#include "host/hosting/HostOperations.h"

namespace Kwd {

struct Phrase {
    std::string file;  // empty: any input
    double start = 0;
    double end = 0;
};

// Throws KwdError(ExitBadInput) naming the line that cannot be read.
std::vector<Phrase> ReadTruth(const std::string& path);

// A detection finds a phrase when it ends between the phrase's start and kLateSeconds after its end.
constexpr double kLateSeconds = 1.0;

struct TruthScore {
    size_t phrases = 0;
    size_t found = 0;
    size_t falseAlarms = 0;  // detections that find no phrase, or one already found
    double seconds = 0;      // audio heard
    size_t Missed() const { return phrases - found; }
    double FalseAlarmsPerHour() const { return seconds > 0 ? static_cast<double>(falseAlarms) * 3600.0 / seconds : 0; }
};

// Scores one input's detections against the phrases that belong to it.
class TruthJudge {
public:
    TruthJudge(const std::vector<Phrase>& all, const std::string& file);
    // True when the detection found a phrase not found before.
    bool Judge(const Detection& detection, double* phraseEnd);
    void Finish(double seconds, TruthScore& total) const;

private:
    std::vector<Phrase> phrases;
    std::vector<bool> found;
    size_t falseAlarms = 0;
};

}  // namespace Kwd
