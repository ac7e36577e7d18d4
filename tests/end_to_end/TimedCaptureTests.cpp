// The capture listen and record read: a device that fails while it is read ends the capture with
// what it gave so far, and the failure is kept for after the report.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/base/KwdError.h"
#include "host/audio/TimedCapture.h"

namespace {

using Kwd::ExitBadInput;
using Kwd::ExitEnvironment;
using Kwd::KwdError;

// Hands out `frames` samples of 0.25, then fails with `failure` on every read. Like a live device,
// it fills every read in full until then (a short read is the end of a file).
class FailingDevice final : public Kwd::FrameSource {
public:
    FailingDevice(size_t frames, KwdError failure) : left(frames), failure(std::move(failure)) {}
    size_t ReadFrames(float* out, size_t frames) override {
        if (left == 0) {
            throw failure;
        }
        const size_t count = std::min(frames, left);
        std::fill(out, out + count, 0.25f);
        left -= count;
        return count;
    }
    int Rate() const override { return 16000; }
    int Channels() const override { return 1; }

private:
    size_t left;
    KwdError failure;
};

size_t SamplesUntilTheEnd(Kwd::TimedCapture& capture) {
    size_t total = 0;
    std::vector<float> block;
    while (capture.Stream().Next(block)) {
        total += block.size();
    }
    return total;
}

TEST(TimedCapture, ADeviceFailingMidwayEndsTheCaptureWithWhatItGaveAndKeepsTheFailure) {
    Kwd::TimedCapture capture(
        std::make_unique<FailingDevice>(5 * Kwd::AudioStream::kBlockFrames,
                                        KwdError(ExitEnvironment, "capture failed: device unplugged")),
        std::nullopt);
    EXPECT_EQ(SamplesUntilTheEnd(capture), 5 * Kwd::AudioStream::kBlockFrames);
    try {
        capture.ThrowIfFailed();
        FAIL() << "the failure was not kept";
    } catch (const KwdError& error) {
        EXPECT_EQ(error.exitCode, ExitEnvironment);
        EXPECT_STREQ(error.what(), "capture failed: device unplugged");
    }
}

TEST(TimedCapture, AnEndAsAskedIsNoFailureAndOtherErrorsAreNotHeldBack) {
    Kwd::TimedCapture timed(std::make_unique<FailingDevice>(40000, KwdError(ExitEnvironment, "unused")), 1.0);
    EXPECT_EQ(SamplesUntilTheEnd(timed), 16000u);
    EXPECT_NO_THROW(timed.ThrowIfFailed());

    // Only a device's failure ends the capture quietly; any other error still stops kwd at once.
    Kwd::TimedCapture broken(std::make_unique<FailingDevice>(0, KwdError(ExitBadInput, "not a device failure")),
                             std::nullopt);
    std::vector<float> block;
    EXPECT_THROW(broken.Stream().Next(block), KwdError);
}

}  // namespace
