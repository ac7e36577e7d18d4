#include "host/TimedCapture.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>

#include "host/Capture.h"

namespace Kwd {

namespace {

std::atomic<bool> stopCapture{false};

extern "C" void StopOnSignal(int) { stopCapture = true; }

// Ends the capture after `seconds` of audio, or when Ctrl-C set the flag.
class TimedSource final : public FrameSource {
public:
    TimedSource(std::unique_ptr<FrameSource> inner, std::optional<double> seconds)
        : inner(std::move(inner)), left(seconds ? static_cast<uint64_t>(*seconds * this->inner->Rate()) : UINT64_MAX) {}
    size_t ReadFrames(float* out, size_t frames) override {
        if (stopCapture || left == 0) {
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

TimedCapture::TimedCapture(const std::string& device, std::optional<double> seconds, bool libraryMessages)
    : audio("the input device",
            std::make_unique<TimedSource>(OpenCapture(device, stopCapture, libraryMessages), seconds)) {
    // A capture before this one may have been stopped; this one has read nothing yet.
    stopCapture = false;
    std::signal(SIGINT, StopOnSignal);
    std::signal(SIGTERM, StopOnSignal);
}

TimedCapture::~TimedCapture() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

}  // namespace Kwd
