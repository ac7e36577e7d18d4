#include <atomic>
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>

#include "formats/ScoreUnits.h"
#include "host/Capture.h"
#include "host/Commands.h"
#include "host/DetectionReport.h"
#include "host/HostOperations.h"
#include "host/KwdError.h"

namespace Kwd {

namespace {

std::atomic<bool> stopListening{false};

extern "C" void StopOnSignal(int) { stopListening = true; }

// Ends the capture after --seconds of audio, or when Ctrl-C set the flag.
class TimedSource final : public FrameSource {
public:
    TimedSource(std::unique_ptr<FrameSource> inner, std::optional<double> seconds)
        : inner(std::move(inner)), left(seconds ? static_cast<uint64_t>(*seconds * this->inner->Rate()) : UINT64_MAX) {}
    size_t ReadFrames(float* out, size_t frames) override {
        if (stopListening || left == 0) {
            return 0;
        }
        const size_t wanted = static_cast<size_t>(std::min<uint64_t>(frames, left));
        const size_t got = inner->ReadFrames(out, wanted);
        left -= got;
        return got;
    }
    int Rate() const override { return inner->Rate(); }
    int Channels() const override { return inner->Channels(); }

private:
    std::unique_ptr<FrameSource> inner;
    uint64_t left;
};

}  // namespace

int RunListen(const Options& options) {
    if (!options.files.empty()) {
        throw KwdError(ExitUsage, "listen takes no files; it hears the input device (see kwd listen --help)");
    }
    Host host(options);
    const ModelStream model(options.model, true);
    const ArmingBlock block = BuildArmingBlock(host, model);
    const std::string modelName = block.userModel ? "the model file " + options.model : "the predefined model";
    KovraHardware::HardwareKeywordDetector detector(kPatternType);
    ApplyThreshold(detector, options.threshold);
    ArmDetector(detector, block, modelName);

    stopListening = false;
    std::signal(SIGINT, StopOnSignal);
    std::signal(SIGTERM, StopOnSignal);
    AudioStream audio("the input device",
                      std::make_unique<TimedSource>(OpenCapture(options.device, stopListening), options.seconds));
    DetectionReport report(options, "listen");
    const double threshold = KovraFormats::ScoreFromUnits(detector.KpdThreshold());
    report.BeginInput(
        CaptureDeviceName(), block.userModel ? "user" : "predefined", host.Language(), threshold,
        options.threshold ? std::optional<double>(KovraFormats::ScoreFromUnits(block.kpdThreshold)) : std::nullopt);
    if (!options.json) {
        std::printf("Press Ctrl-C to stop.\n");
        std::fflush(stdout);
    }
    if (!options.scores.empty()) {
        detector.ObserveScores([&](uint64_t endSample, float score) { report.Score(endSample, score, threshold); });
    }
    const double seconds = RunDetector(
        host, model.Get(), detector, [&](std::vector<float>& samples) { return audio.Next(samples); },
        [&](const Detection& detection) { report.Detected(detection); }, nullptr);
    report.EndInput(seconds);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    report.Finish();
    // Listening ended as asked: that is success whether or not the phrase was heard.
    return ExitSuccess;
}

}  // namespace Kwd
