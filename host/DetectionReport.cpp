#include "host/DetectionReport.h"

#include "host/DetectionTable.h"
#include "host/JsonWriter.h"
#include "host/KwdError.h"
#include "host/Output.h"

namespace Kwd {

DetectionReport::DetectionReport(const Options& options, const std::string& command)
    : options(options), command(command) {
    if (!options.truth.empty()) {
        truth = ReadTruth(options.truth);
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

DetectionReport::~DetectionReport() {
    if (scores != nullptr) {
        std::fclose(scores);
    }
}

void DetectionReport::BeginInput(const std::string& name, const char* modelKind, uint16_t languageId,
                                 double judgedThreshold, std::optional<double> armedThreshold) {
    input = name;
    threshold = judgedThreshold;
    kind = modelKind;
    language = languageId;
    inputDetections = 0;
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

void DetectionReport::Score(uint64_t endSample, float value, double judged) {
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
    const bool hit = judged && judge->Judge(detection, &phraseEnd);
    detections.push_back(detection);
    ++inputDetections;
    if (options.json) {
        JsonWriter json;
        json.BeginObject().Key("event").String("detection").Key("file").String(input);
        json.Key("start").Number(detection.startSeconds).Key("end").Number(detection.endSeconds);
        json.Key("keyword").Integer(detection.keywordId).Key("language").Integer(detection.language);
        json.Key("userMatched").Bool(detection.userMatched).Key("score").Number(detection.score);
        json.Key("threshold").Number(detection.threshold);
        if (judged) {
            json.Key("phraseFound").Bool(hit);
        }
        json.EndObject();
        std::printf("%s\n", json.Text().c_str());
        FlushStandardOutput();
        return;
    }
    if (!headed) {
        PrintDetectionHeading(judged);
        headed = true;
    }
    PrintDetectionRow(inputDetections, detection, judged, hit ? std::optional<double>(phraseEnd) : std::nullopt);
}

void DetectionReport::EndInput(double seconds) {
    if (judge) {
        judge->Finish(seconds, score);
    } else {
        score.seconds += seconds;
    }
    inputs.push_back({input, seconds, inputDetections});
    if (!options.json) {
        if (inputDetections == 0) {
            std::printf("No detections");
        } else {
            std::printf("%zu detection(s)", inputDetections);
        }
        std::printf(" in %.1f s.\n", seconds);
        FlushStandardOutput();
    }
    if (scores != nullptr) {
        FlushOrThrow(scores, ScoresName());
    }
}

int DetectionReport::Finish() {
    const bool judged = truth.has_value();
    const bool good = judged ? score.found == score.phrases && score.falseAlarms == 0 : !detections.empty();
    if (options.json) {
        JsonWriter json;
        json.BeginObject().Key("command").String(command).Key("model").String(kind);
        json.Key("language").Integer(language).Key("threshold").Number(threshold);
        json.Key("seconds").Number(score.seconds);
        if (inputs.size() == 1) {
            json.Key("file").String(inputs[0].name);
        }
        json.Key("files").BeginArray();
        for (const InputSummary& summary : inputs) {
            json.BeginObject().Key("file").String(summary.name).Key("seconds").Number(summary.seconds);
            json.Key("detections").Integer(static_cast<int64_t>(summary.detections)).EndObject();
        }
        json.EndArray().Key("detections");
        WriteDetections(json, detections);
        if (judged) {
            json.Key("truth").BeginObject().Key("phrases").Integer(static_cast<int64_t>(score.phrases));
            json.Key("found").Integer(static_cast<int64_t>(score.found));
            json.Key("missed").Integer(static_cast<int64_t>(score.Missed()));
            json.Key("falseAlarms").Integer(static_cast<int64_t>(score.falseAlarms));
            json.Key("falseAlarmsPerHour").Number(score.FalseAlarmsPerHour()).EndObject();
        }
        json.EndObject();
        std::printf("%s\n", json.Text().c_str());
    } else if (judged) {
        std::printf("Found %zu of %zu phrase(s), missed %zu, %zu false alarm(s) (%.1f per hour over %.1f s).\n",
                    score.found, score.phrases, score.Missed(), score.falseAlarms, score.FalseAlarmsPerHour(),
                    score.seconds);
    } else if (inputs.size() > 1) {
        std::printf("%zu detection(s) in %zu inputs, %.1f s.\n", detections.size(), inputs.size(), score.seconds);
    }
    FlushStandardOutput();
    if (scores != nullptr) {
        CloseOrThrow(scores, ScoresName());
    }
    return good ? ExitSuccess : ExitNegative;
}

}  // namespace Kwd
