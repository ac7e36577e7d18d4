// kwd's audio input: channels mixed to mono and any rate brought to 16 kHz before the adapter
// sees a sample.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "end_to_end/KwdTestFiles.h"
#include "host/audio/AudioInput.h"
#include "host/base/KwdError.h"
#include "support/OpenDescriptors.h"

namespace {

// Leaves out `skip` samples at both ends, so the edges of a resampled signal do not weigh on its
// level. The vector must hold more than 2 * skip samples: with exactly that many the division is
// by zero, with fewer the unsigned subtraction wraps.
double Rms(const std::vector<float>& samples, size_t skip) {
    double sum = 0;
    // The bound adds to i instead of subtracting from size(), which would wrap for a vector
    // shorter than `skip`.
    for (size_t i = skip; i + skip < samples.size(); ++i) {
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    return std::sqrt(sum / static_cast<double>(samples.size() - 2 * skip));
}

std::vector<float> Sine(size_t frames, int rate, double hertz, double amplitude) {
    std::vector<float> samples(frames);
    for (size_t i = 0; i < frames; ++i) {
        samples[i] =
            static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hertz * static_cast<double>(i) / rate));
    }
    return samples;
}

TEST(AudioInput, SixteenKilohertzMonoPassesUnchanged) {
    const std::vector<float> samples = {0.25f, -0.5f, 1.0f, -1.0f, 0.0f};
    const Kwd::Audio audio = Kwd::ToAdapterFormat("x", samples, 1, 16000);
    EXPECT_EQ(audio.samples, samples);
}

TEST(AudioInput, ChannelsAreAveraged) {
    // Frames of (left, right): opposite channels cancel, equal ones stay.
    const Kwd::Audio audio = Kwd::ToAdapterFormat("x", {0.5f, -0.5f, 0.5f, 0.5f, 1.0f, 0.0f}, 2, 16000);
    // The means are (0.5 - 0.5) / 2 = 0, (0.5 + 0.5) / 2 = 0.5 and (1 + 0) / 2 = 0.5. All are
    // exact in binary, so the vectors can be compared without a tolerance.
    EXPECT_EQ(audio.samples, (std::vector<float>{0.0f, 0.5f, 0.5f}));
    EXPECT_EQ(audio.sourceChannels, 2);
}

class Resampling : public ::testing::TestWithParam<int> {};

TEST_P(Resampling, OneSecondStaysOneSecondAndKeepsItsLevel) {
    const int rate = GetParam();
    const Kwd::Audio audio = Kwd::ToAdapterFormat("x", Sine(static_cast<size_t>(rate), rate, 440.0, 0.5), 1, rate);
    EXPECT_NEAR(static_cast<double>(audio.samples.size()), 16000.0, 16.0);
    // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354. Skipping 400 samples, 25
    // ms at 16 kHz, cuts 11 whole periods of 440 Hz from each end, so the rest is still whole
    // periods.
    EXPECT_NEAR(Rms(audio.samples, 400), 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_EQ(audio.sourceRate, rate);
}

INSTANTIATE_TEST_SUITE_P(Rates, Resampling, ::testing::Values(8000, 11025, 22050, 44100, 48000));

TEST(AudioInput, NoFramesIsBadInput) {
    try {
        Kwd::ToAdapterFormat("quiet.wav", {}, 1, 16000);
        FAIL() << "an empty recording was accepted";
    } catch (const Kwd::KwdError& error) {
        EXPECT_EQ(error.exitCode, Kwd::ExitBadInput);
        EXPECT_STREQ(error.what(), "quiet.wav holds no audio");
    }
}

TEST(AudioInput, StereoFileAtAnotherRateIsReadMixedAndResampled) {
    ScratchFolder scratch;
    std::vector<int16_t> interleaved;
    for (int i = 0; i < 22050; ++i) {
        interleaved.push_back(16384);   // left: 0.5
        interleaved.push_back(-16384);  // right: -0.5
    }
    const Kwd::Audio audio = Kwd::ReadAudioFile(scratch.WriteWav("stereo.wav", interleaved, 22050, 2));
    EXPECT_NEAR(static_cast<double>(audio.samples.size()), 16000.0, 16.0);
    EXPECT_EQ(audio.sourceChannels, 2);
    EXPECT_EQ(audio.sourceRate, 22050);
    // Taking one channel instead of the mean would give an RMS near 0.5 here; the mean of the
    // opposite channels is silence.
    EXPECT_LT(Rms(audio.samples, 0), 1e-3);
}

// An input refused for its format leaves no file open behind it: a host that reads many inputs
// (the fuzzer reads millions) would otherwise run out of descriptors.
TEST(AudioInput, ARefusedInputLeavesNoFileOpen) {
    ScratchFolder scratch;
    // 3200 zero bytes are 1600 whole 16-bit mono samples, so the raw cases are refused for their
    // rate or channel count and not for their content.
    const std::string samples = scratch.Write("samples.raw", std::string(3200, '\0'));
    const std::string text = scratch.Write("notes.wav", "not audio\n");
    struct Refused {
        std::string path;
        std::optional<Kwd::RawFormat> raw;
    };
    const auto raw = [](int rate, int channels) { return Kwd::RawFormat{rate, Kwd::RawFormat::Sample::S16, channels}; };
    for (const Refused& input : {Refused{samples, raw(100, 1)}, Refused{samples, raw(16000, 0)},
                                 Refused{samples, raw(16000, Kwd::kMostChannels + 1)}, Refused{text, std::nullopt}}) {
        // Counted anew for each input, so a descriptor left open by one case is not blamed on the
        // next.
        const size_t before = OpenDescriptors();
        EXPECT_THROW(Kwd::OpenAudio(input.path, input.raw), Kwd::KwdError) << input.path;
        EXPECT_EQ(OpenDescriptors(), before) << input.path;
    }
}

}  // namespace
