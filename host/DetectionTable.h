#pragma once

// Detections as a table for people and as a JSON array for scripts.

#include <optional>
#include <string>
#include <vector>

#include "host/HostOperations.h"
#include "host/JsonWriter.h"

namespace kwd {

// `expectedEnds`: where the phrase really ends, when known; each detection is then marked as
// a hit (ending within kMatchSeconds of one) or a false detection.
void PrintDetections(const std::vector<Detection>& detections, const std::vector<double>& expectedEnds);
void WriteDetections(JsonWriter& json, const std::vector<Detection>& detections);

constexpr double kMatchSeconds = 1.0;
// Index of the expected end the detection matches, if any.
std::optional<size_t> MatchExpected(const Detection& detection, const std::vector<double>& expectedEnds);

}  // namespace kwd
