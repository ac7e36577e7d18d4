/*
 * Reports a detection run as text or JSON while it goes on, and turns its outcome into an exit
 * code. For each input the caller runs BeginInput, then Score and Detected as windows are judged,
 * then EndInput; Finish comes once, after the last input. BeginInput resets what belongs to one
 * input, while the detections, latencies, truth totals and input summaries grow over the whole run
 * and feed Finish. When truth is given, a judge made for each input decides which detections are
 * hits.
 */
#include "host/DetectionReport.h"

#include <algorithm>
#include <cmath>

#include "host/DetectionTable.h"
#include "host/Json.h"
#include "host/KwdError.h"
#include "host/Output.h"

namespace Kwd {

namespace {

// The nearest-rank percentile: the smallest value that at least `share` of the values do not exceed.
double Percentile(std::vector<double> values, double share) {
    // Needs at least one value, because the clamp has no valid range for an empty list; the
    // callers check the latencies first. With 4 values a share of 0.5 gives rank 2, the second
    // smallest, and 0.95 gives ceil(3.8) = 4, the largest. The list is a copy, so sorting it
    // leaves the caller's order alone.
    std::sort(values.begin(), values.end());
    const size_t rank = static_cast<size_t>(std::ceil(share * static_cast<double>(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

}  // namespace

std::string DetectionReason(const Detection& detection) {
    char text[96];
    std::snprintf(text, sizeof text, "score %.2f above the threshold %.2f", detection.score, detection.threshold);
    return text;
}

// Keeps a reference to the options, not a copy, so they must outlive the report.
DetectionReport::DetectionReport(const Options& options, const std::string& command)
    : options(options), command(command) {
    if (!options.truth.empty()) {
        truth = ReadTruth(options.truth);
        const bool unnamed = std::any_of(truth->begin(), truth->end(), [](const Phrase& p) { return p.file.empty(); });
        // One phrase without a file name is enough to refuse several inputs, since nothing tells
        // which of them it belongs to. With one file, or none, it can only mean the current input.
        if (unnamed && options.files.size() > 1) {
            throw KwdError(ExitUsage, options.truth +
                                          " gives start,end without the audio file, which fits one input only; for "
                                          "several inputs write file,start,end");
        }
    }
    if (!options.scores.empty()) {
        scores = std::fopen(options.scores.c_str(), "w");
        if (scores == nullptr) {
            throw KwdError(ExitBadInput, "cannot write the scores file " + options.scores);
        }
        if (std::fprintf(scores, "file,seconds,score,threshold\n") < 0) {
            FlushOrThrow(scores, ScoresName());
        }
    }
}

std::string DetectionReport::ScoresName() const { return "the scores file " + options.scores; }

// Covers a run that ends by an exception before Finish. The result of fclose is ignored because a
// destructor must not throw; write errors are reported by the flushes and by Finish.
DetectionReport::~DetectionReport() {
    if (scores != nullptr) {
        std::fclose(scores);
    }
}

void DetectionReport::BeginInput(const std::string& name, const char* modelKind, uint16_t languageId,
                                 double judgedThreshold, std::optional<double> armedThreshold) {
    input = name;
    threshold = judgedThreshold;
    // Only the pointer is kept, and Finish still prints from it, so the string must live until
    // then.
    kind = modelKind;
    language = languageId;
    inputDetections = 0;
    bestScore.reset();
    headed = false;
    if (truth) {
        judge = std::make_unique<TruthJudge>(*truth, name);
    }
    if (!options.json) {
        std::printf("Listening to %s with the %s model for language %u, threshold %.2f", name.c_str(), kind,
                    static_cast<unsigned>(language), threshold);
        if (armedThreshold) {
            std::printf(" (--threshold; the arming block carries %.2f)", *armedThreshold);
        }
        std::printf(".\n");
        FlushStandardOutput();
    }
}

// Takes the best score over all windows, whether or not they pass the threshold. The sample
// position becomes seconds as a floating-point division: an end at one and a half times
// kSampleRate is written as 1.500.
void DetectionReport::Score(uint64_t endSample, float value, double judged) {
    if (!bestScore || value > *bestScore) {
        bestScore = value;
    }
    // A row that cannot be written (a full disk) ends the run at once rather than at the end.
    if (scores != nullptr &&
        std::fprintf(scores, "%s,%.3f,%.4f,%.4f\n", input.c_str(), static_cast<double>(endSample) / kSampleRate,
                     static_cast<double>(value), judged) < 0) {
        FlushOrThrow(scores, ScoresName());
    }
}

void DetectionReport::Detected(const Detection& detection) {
    double phraseEnd = 0;
    const bool judged = judge != nullptr;
    // Without a judge nothing is a hit, and phraseEnd keeps its 0. It is read below only after a
    // hit.
    const bool hit = judged && judge->Judge(detection, &phraseEnd);
    detections.push_back(detection);
    ++inputDetections;
    if (hit) {
        latencies.push_back(Latency(detection, phraseEnd));
    }
    if (options.json) {
        Json json = {{"event", "detection"}, {"file", input}};
        json.update(DetectionJson(detection));
        json["reason"] = DetectionReason(detection);
        json["reportedAt"] = static_cast<double>(detection.reportedSeconds);
        if (judged) {
            json["phraseFound"] = hit;
            if (hit) {
                json["phraseEnd"] = phraseEnd;
                json["latency"] = static_cast<double>(Latency(detection, phraseEnd));
            }
        }
        std::printf("%s\n", Dump(json).c_str());
        // Flushed for each event, so that a program reading through a pipe gets the hit while the
        // run is still going on.
        FlushStandardOutput();
        return;
    }
    if (!headed) {
        PrintDetectionHeading(judged);
        headed = true;
    }
    // Rows are numbered by the input's own count, so each input's table starts again at 1.
    PrintDetectionRow(inputDetections, detection, judged, hit ? std::optional<double>(phraseEnd) : std::nullopt);
}

void DetectionReport::EndInput(double seconds) {
    if (judge) {
        // The judge adds this input to the running totals in score, which Finish reads. Without a
        // judge only the seconds are summed, so the total time is right either way.
        judge->Finish(seconds, score);
    } else {
        score.seconds += seconds;
    }
    inputs.push_back({input, seconds, inputDetections, bestScore});
    if (!options.json) {
        if (inputDetections == 0) {
            // Why nothing counted: the highest score any window reached, against the threshold.
            if (bestScore) {
                std::printf("No detections (best score %.2f, never above the threshold %.2f)",
                            static_cast<double>(*bestScore), threshold);
            } else {
                std::printf("No detections (no window was scored)");
            }
        } else {
            std::printf("%zu detection(s)", inputDetections);
        }
        std::printf(" in %.1f s.\n", seconds);
        FlushStandardOutput();
    }
    if (scores != nullptr) {
        // Buffered rows may fail only when they reach the disk, so the flush brings such an error
        // out at the end of each input.
        FlushOrThrow(scores, ScoresName());
    }
}

int DetectionReport::Finish() {
    const bool judged = truth.has_value();
    // With truth, both conditions must hold: 3 of 3 phrases found but one false alarm still gives
    // ExitNegative. Without truth, one detection in any input is enough.
    const bool good = judged ? score.found == score.phrases && score.falseAlarms == 0 : !detections.empty();
    if (options.json) {
        // Model, language and threshold are those of the last BeginInput, while the seconds cover
        // all inputs.
        Json json = {{"command", command},
                     {"model", kind},
                     {"language", language},
                     {"threshold", static_cast<double>(threshold)},
                     {"seconds", static_cast<double>(score.seconds)}};
        if (inputs.size() == 1) {
            json["file"] = inputs[0].name;
        }
        Json files = Json::array();
        for (const InputSummary& summary : inputs) {
            Json file = {{"file", summary.name},
                         {"seconds", static_cast<double>(summary.seconds)},
                         {"detections", summary.detections}};
            // The key is left out when no window was scored, so a missing best score cannot be
            // mistaken for a score of 0.
            if (summary.bestScore) {
                file["bestScore"] = static_cast<double>(*summary.bestScore);
            }
            if (summary.detections == 0) {
                file["reason"] = summary.bestScore ? "best score never above the threshold" : "no window was scored";
            }
            files.push_back(std::move(file));
        }
        json["files"] = std::move(files);
        json["detections"] = DetectionsJson(detections);
        if (judged) {
            Json truthJson = {{"phrases", score.phrases},
                              {"found", score.found},
                              {"missed", score.Missed()},
                              {"falseAlarms", score.falseAlarms},
                              {"falseAlarmsPerHour", static_cast<double>(score.FalseAlarmsPerHour())}};
            // Only hits add a latency, so the list can be empty even with truth given, and
            // Percentile must not be called then.
            if (!latencies.empty()) {
                truthJson["latencyMedian"] = static_cast<double>(Percentile(latencies, 0.5));
                truthJson["latency95"] = static_cast<double>(Percentile(latencies, 0.95));
            }
            json["truth"] = std::move(truthJson);
        }
        std::printf("%s\n", Dump(json).c_str());
    } else if (judged) {
        std::printf("Found %zu of %zu phrase(s), missed %zu, %zu false alarm(s) (%.1f per hour over %.1f s).\n",
                    score.found, score.phrases, score.Missed(), score.falseAlarms, score.FalseAlarmsPerHour(),
                    score.seconds);
        if (!latencies.empty()) {
            // Printed in milliseconds, whereas the JSON summary gives seconds. A share of 1.0
            // makes the rank equal to the count, which picks the largest latency.
            std::printf(
                "Latency from the phrase's end to the hit: median %.0f ms, 95th percentile %.0f ms, "
                "most %.0f ms.\n",
                Percentile(latencies, 0.5) * 1000.0, Percentile(latencies, 0.95) * 1000.0,
                Percentile(latencies, 1.0) * 1000.0);
        }
    } else if (inputs.size() > 1) {
        // A single input needs no total here, because EndInput has already printed the same
        // figures.
        std::printf("%zu detection(s) in %zu inputs, %.1f s.\n", detections.size(), inputs.size(), score.seconds);
    }
    // The summary goes out before the scores file is closed, so it is still seen if closing
    // throws.
    FlushStandardOutput();
    if (scores != nullptr) {
        CloseOrThrow(scores, ScoresName());
    }
    return good ? ExitSuccess : ExitNegative;
}

}  // namespace Kwd
