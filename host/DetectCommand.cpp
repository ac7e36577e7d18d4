/*
 * Runs the keyword detector over each input in turn and hands scores and detections to one report.
 * The host, the model and the arming block are prepared once; every input then gets its own
 * detector, armed from that block. For each input the report sees BeginInput, then scores and
 * detections while RunDetector runs, then EndInput; Finish comes once at the end and supplies the
 * exit code.
 */
#include <cstdio>
#include <optional>

#include "formats/ScoreUnits.h"
#include "host/Commands.h"
#include "host/DetectionReport.h"
#include "host/HostOperations.h"
#include "host/KwdError.h"
#include "host/PackDamage.h"
#include "host/RealTimePace.h"

namespace Kwd {

int RunDetect(const Options& options) {
    if (options.files.empty()) {
        throw KwdError(ExitUsage,
                       "detect needs at least one audio file, or - for standard input (see kwd detect --help)");
    }
    // Counted before anything is loaded, so "detect a.wav - -" is refused at once instead of
    // finding the stream used up at the second "-".
    size_t fromStandardInput = 0;
    for (const std::string& file : options.files) {
        fromStandardInput += file == "-" ? 1 : 0;
    }
    if (fromStandardInput > 1) {
        throw KwdError(ExitUsage, "standard input (-) can be read only once");
    }
    // --truth and --scores are checked before anything is loaded.
    DetectionReport report(options, "detect");
    Host host(options);
    const ModelStream model(options.model, true);
    const ArmingBlock block = BuildArmingBlock(host, model);
    const std::string modelName = block.userModel ? "the model file " + options.model
                                                  : PredefinedModelName(host.ConfigurationPath(), host.Language());
    const char* kind = block.userModel ? "user" : "predefined";
    for (const std::string& file : options.files) {
        // Each input opened only when its turn comes: memory stays that of one block.
        const std::unique_ptr<AudioStream> audio = OpenAudio(file, options.Raw());
        // A new detector for each input, so no detector state carries over from the previous one.
        KovraHardware::HardwareKeywordDetector detector(kPatternType);
        ApplyThreshold(detector, options.threshold);
        ArmDetector(detector, block, modelName);
        // Read back from the armed detector, so the report shows the threshold in force. With
        // --threshold the block's own value is passed along as well.
        const double threshold = KovraFormats::ScoreFromUnits(detector.KpdThreshold());
        report.BeginInput(
            audio->Name(), kind, host.Language(), threshold,
            options.threshold ? std::optional<double>(KovraFormats::ScoreFromUnits(block.kpdThreshold)) : std::nullopt);
        // Set before RunDetector, so that scores are reported from the start of the input, and
        // after BeginInput, so that they fall under the right one.
        detector.ObserveScores([&](uint64_t endSample, float score) { report.Score(endSample, score, threshold); });
        ProgressBar progress(audio->ExpectedSamples(), !options.noProgress && !options.json && !options.quiet);
        std::optional<RealTimePace> pace;
        if (options.realtime) {
            pace.emplace();
        }
        const auto next = [&](std::vector<float>& samples) {
            const bool more = audio->Next(samples);
            // Only a block that was delivered counts towards the pace; the call that finds the end
            // of the input does not.
            if (more && pace) {
                pace->Heard(samples.size());
            }
            return more;
        };
        const auto detected = [&](const Detection& detection) {
            if (!pace) {
                report.Detected(detection);
                return;
            }
            // Paced, the moment of the hit is the clock's: processing time counts as it would live.
            Detection live = detection;
            live.reportedSeconds = pace->Elapsed();
            report.Detected(live);
        };
        const double seconds = RunDetector(host, model.Get(), detector, next, detected, &progress);
        report.EndInput(seconds);
    }
    return report.Finish();
}

}  // namespace Kwd
