#include "host/audio/TimedCapture.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <utility>

#include "host/audio/Capture.h"

namespace Kwd {

namespace {

std::atomic<bool> stopCapture{false};

extern "C" void StopOnSignal(int) { stopCapture = true; }

// Ends the capture after `seconds` of audio, when Ctrl-C set the flag, or when the device failed
// (kept in `failure`).
class TimedSource final : public FrameSource {
public:
    TimedSource(std::unique_ptr<FrameSource> inner, std::optional<double> seconds, std::optional<KwdError>& failure)
        : inner(std::move(inner)),
          left(seconds ? static_cast<uint64_t>(*seconds * this->inner->Rate()) : UINT64_MAX),
          failure(failure) {}
    size_t ReadFrames(float* out, size_t frames) override {
        if (stopCapture || left == 0 || failure) {
            return 0;
        }
        const size_t wanted = static_cast<size_t>(std::min<uint64_t>(frames, left));
        size_t got = 0;
        try {
            got = inner->ReadFrames(out, wanted);
        } catch (const KwdError& error) {
            if (error.exitCode != ExitEnvironment) {
                throw;
            }
            failure = error;
            return 0;
        }
        left -= got;
        return got;
    }
    int Rate() const override { return inner->Rate(); }
    int Channels() const override { return inner->Channels(); }

private:
    std::unique_ptr<FrameSource> inner;
    uint64_t left;
    std::optional<KwdError>& failure;
};

}  // namespace

TimedCapture::TimedCapture(const std::string& device, std::optional<double> seconds, bool libraryMessages)
    : TimedCapture(OpenCapture(device, stopCapture, libraryMessages), seconds) {}

TimedCapture::TimedCapture(std::unique_ptr<FrameSource> source, std::optional<double> seconds)
    : audio("the input device", std::make_unique<TimedSource>(std::move(source), seconds, failure)) {
    // A capture before this one may have been stopped; this one has read nothing yet.
    stopCapture = false;
    std::signal(SIGINT, StopOnSignal);
    std::signal(SIGTERM, StopOnSignal);
}

TimedCapture::~TimedCapture() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

void TimedCapture::ThrowIfFailed() const {
    if (failure) {
        throw *failure;
    }
}

}  // namespace Kwd
