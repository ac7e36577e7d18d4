#include <cstdio>

#include "common/LogLevel.h"
#include "formats/ScoreUnits.h"
#include "host/Capture.h"
#include "host/Commands.h"
#include "host/DetectionReport.h"
#include "host/HostOperations.h"
#include "host/KwdError.h"
#include "host/Output.h"
#include "host/PackDamage.h"
#include "host/TimedCapture.h"

namespace Kwd {

int RunListen(const Options& options) {
    if (!options.files.empty()) {
        throw KwdError(ExitUsage, "listen takes no files; it hears the input device (see kwd listen --help)");
    }
    Host host(options);
    const ModelStream model(options.model, true);
    const ArmingBlock block = BuildArmingBlock(host, model);
    const std::string modelName = block.userModel ? "the model file " + options.model
                                                  : PredefinedModelName(host.ConfigurationPath(), host.Language());
    KovraHardware::HardwareKeywordDetector detector(kPatternType);
    ApplyThreshold(detector, options.threshold);
    ArmDetector(detector, block, modelName);

    TimedCapture capture(options.device, options.seconds, options.logLevel == LogLevel::Detail);
    DetectionReport report(options, "listen");
    const double threshold = KovraFormats::ScoreFromUnits(detector.KpdThreshold());
    report.BeginInput(
        CaptureDeviceName(), block.userModel ? "user" : "predefined", host.Language(), threshold,
        options.threshold ? std::optional<double>(KovraFormats::ScoreFromUnits(block.kpdThreshold)) : std::nullopt);
    if (!options.json) {
        std::printf("Press Ctrl-C to stop.\n");
        FlushStandardOutput();
    }
    detector.ObserveScores([&](uint64_t endSample, float score) { report.Score(endSample, score, threshold); });
    const double seconds = RunDetector(
        host, model.Get(), detector, [&](std::vector<float>& samples) { return capture.Stream().Next(samples); },
        [&](const Detection& detection) { report.Detected(detection); }, nullptr);
    report.EndInput(seconds);
    report.Finish();
    // What was heard is reported even when the device failed; the failure is the exit code.
    capture.ThrowIfFailed();
    // Listening ended as asked: that is success whether or not the phrase was heard.
    return ExitSuccess;
}

}  // namespace Kwd
