#include "host/DetectionTable.h"

#include <cmath>
#include <cstdio>

namespace kwd {

std::optional<size_t> MatchExpected(const Detection& detection, const std::vector<double>& expectedEnds) {
    for (size_t i = 0; i < expectedEnds.size(); ++i) {
        if (std::fabs(detection.endSeconds - expectedEnds[i]) <= kMatchSeconds) {
            return i;
        }
    }
    return std::nullopt;
}

void PrintDetections(const std::vector<Detection>& detections, const std::vector<double>& expectedEnds) {
    if (detections.empty()) {
        std::printf("No detections.\n");
        return;
    }
    const bool judged = !expectedEnds.empty();
    std::printf("  #   start (s)   end (s)  keyword  language  user model  score%s\n",
                judged ? "  phrase ends at" : "");
    for (size_t i = 0; i < detections.size(); ++i) {
        const Detection& d = detections[i];
        std::printf("%3zu  %10.2f %9.2f  %7d  %8u  %10s  %5.2f", i + 1, d.startSeconds, d.endSeconds, d.keywordId,
                    static_cast<unsigned>(d.language), d.userMatched ? "yes" : "no", d.score);
        if (judged) {
            if (const auto match = MatchExpected(d, expectedEnds)) {
                std::printf("  %.2f", expectedEnds[*match]);
            } else {
                std::printf("  (false detection)");
            }
        }
        std::printf("\n");
    }
}

void WriteDetections(JsonWriter& json, const std::vector<Detection>& detections) {
    json.BeginArray();
    for (const Detection& d : detections) {
        json.BeginObject()
            .Key("start").Number(d.startSeconds)
            .Key("end").Number(d.endSeconds)
            .Key("keyword").Integer(d.keywordId)
            .Key("language").Integer(d.language)
            .Key("userMatched").Bool(d.userMatched)
            .Key("score").Number(d.score)
            .EndObject();
    }
    json.EndArray();
}

}  // namespace kwd
