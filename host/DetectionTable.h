#pragma once

// Detections as a table for people, printed as they happen, and as JSON for scripts.

#include <optional>
#include <string>
#include <vector>

#include "host/HostOperations.h"
#include "host/Json.h"

namespace Kwd {

// The table's heading; `judged` adds the columns of where the phrase really ended and how long
// after that kwd had the hit.
void PrintDetectionHeading(bool judged);
// One row, flushed at once. `expectedEnd`: the phrase end it matched; `judged` without one marks
// a false detection.
void PrintDetectionRow(size_t number, const Detection& detection, bool judged, std::optional<double> expectedEnd);

// From the phrase's end to the moment kwd had the hit, in seconds of audio.
inline double Latency(const Detection& detection, double phraseEnd) { return detection.reportedSeconds - phraseEnd; }
// The heading and every row, or "No detections."
void PrintDetections(const std::vector<Detection>& detections, const std::vector<double>& expectedEnds);

Json DetectionJson(const Detection& detection);
Json DetectionsJson(const std::vector<Detection>& detections);

constexpr double kMatchSeconds = 1.0;
// Index of the expected end the detection matches, if any.
std::optional<size_t> MatchExpected(const Detection& detection, const std::vector<double>& expectedEnds);

}  // namespace Kwd
