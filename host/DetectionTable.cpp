/*
 * Prints detections as a text table and converts them to JSON. A live caller prints the heading
 * once and then a row for each detection, while PrintDetections does both for a finished list,
 * pairing each detection with an expected end through MatchExpected. The heading and its rows must
 * get the same judged value, or their columns no longer agree.
 */
#include "host/DetectionTable.h"

#include <cmath>
#include <cstdio>

#include "host/Output.h"

namespace Kwd {

// Returns the first end in list order within kMatchSeconds, limit included, not the nearest one.
// Nothing marks an end as taken, so two detections can match the same one.
std::optional<size_t> MatchExpected(const Detection& detection, const std::vector<double>& expectedEnds) {
    for (size_t i = 0; i < expectedEnds.size(); ++i) {
        if (std::fabs(detection.endSeconds - expectedEnds[i]) <= kMatchSeconds) {
            return i;
        }
    }
    return std::nullopt;
}

void PrintDetectionHeading(bool judged) {
    // "armed": the model the detector was armed with. The adapter's user-match answer says only
    // that a user model was armed, so it is not a verdict on the voice.
    std::printf("  #   start (s)   end (s)  keyword  language       armed  score  threshold%s\n",
                judged ? "  phrase ends at  latency (ms)" : "");
    FlushStandardOutput();
}

// The field widths follow the heading's text, so a change to one needs the same change in the
// other. A hit reported at 3.45 s for a phrase ending at 3.20 s shows a latency of 250 ms.
void PrintDetectionRow(size_t number, const Detection& d, bool judged, std::optional<double> expectedEnd) {
    std::printf("%3zu  %10.2f %9.2f  %7d  %8u  %10s  %5.2f  %9.2f", number, d.startSeconds, d.endSeconds, d.keywordId,
                static_cast<unsigned>(d.language), d.userMatched ? "user" : "predefined", d.score, d.threshold);
    if (judged) {
        if (expectedEnd) {
            std::printf("  %14.2f  %12.0f", *expectedEnd, Latency(d, *expectedEnd) * 1000.0);
        } else {
            std::printf("  (false detection)");
        }
    }
    std::printf("\n");
    FlushStandardOutput();
}

void PrintDetections(const std::vector<Detection>& detections, const std::vector<double>& expectedEnds) {
    if (detections.empty()) {
        std::printf("No detections.\n");
        return;
    }
    // An empty list of expected ends means there is nothing to judge by, so no row is called a
    // false detection.
    const bool judged = !expectedEnds.empty();
    PrintDetectionHeading(judged);
    for (size_t i = 0; i < detections.size(); ++i) {
        const auto match = MatchExpected(detections[i], expectedEnds);
        PrintDetectionRow(i + 1, detections[i], judged,
                          match ? std::optional<double>(expectedEnds[*match]) : std::nullopt);
    }
}

Json DetectionJson(const Detection& d) {
    return {{"start", static_cast<double>(d.startSeconds)},
            {"end", static_cast<double>(d.endSeconds)},
            {"keyword", d.keywordId},
            {"language", d.language},
            {"userMatched", d.userMatched},
            {"score", static_cast<double>(d.score)},
            {"threshold", static_cast<double>(d.threshold)}};
}

Json DetectionsJson(const std::vector<Detection>& detections) {
    // Starts as an array, so no detections give an empty list.
    Json list = Json::array();
    for (const Detection& d : detections) {
        list.push_back(DetectionJson(d));
    }
    return list;
}

}  // namespace Kwd
