#include <cstdio>

#include "formats/ScoreUnits.h"
#include "host/Commands.h"
#include "host/DetectionReport.h"
#include "host/HostOperations.h"
#include "host/KwdError.h"
#include "host/PackDamage.h"

namespace Kwd {

int RunDetect(const Options& options) {
    if (options.files.empty()) {
        throw KwdError(ExitUsage,
                       "detect needs at least one audio file, or - for standard input (see kwd detect --help)");
    }
    size_t fromStandardInput = 0;
    for (const std::string& file : options.files) {
        fromStandardInput += file == "-" ? 1 : 0;
    }
    if (fromStandardInput > 1) {
        throw KwdError(ExitUsage, "standard input (-) can be read only once");
    }
    Host host(options);
    const ModelStream model(options.model, true);
    const ArmingBlock block = BuildArmingBlock(host, model);
    const std::string modelName = block.userModel ? "the model file " + options.model
                                                  : PredefinedModelName(host.ConfigurationPath(), host.Language());
    const char* kind = block.userModel ? "user" : "predefined";
    DetectionReport report(options, "detect");
    for (const std::string& file : options.files) {
        // Each input opened only when its turn comes: memory stays that of one block.
        const std::unique_ptr<AudioStream> audio = OpenAudio(file, options.Raw());
        KovraHardware::HardwareKeywordDetector detector(kPatternType);
        ApplyThreshold(detector, options.threshold);
        ArmDetector(detector, block, modelName);
        const double threshold = KovraFormats::ScoreFromUnits(detector.KpdThreshold());
        report.BeginInput(
            audio->Name(), kind, host.Language(), threshold,
            options.threshold ? std::optional<double>(KovraFormats::ScoreFromUnits(block.kpdThreshold)) : std::nullopt);
        if (!options.scores.empty()) {
            detector.ObserveScores([&](uint64_t endSample, float score) { report.Score(endSample, score, threshold); });
        }
        ProgressBar progress(audio->ExpectedSamples(), !options.noProgress && !options.json && !options.quiet);
        const double seconds = RunDetector(
            host, model.Get(), detector, [&](std::vector<float>& samples) { return audio->Next(samples); },
            [&](const Detection& detection) { report.Detected(detection); }, &progress);
        report.EndInput(seconds);
    }
    return report.Finish();
}

}  // namespace Kwd
