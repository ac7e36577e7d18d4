// kwd record through PortAudio against the ALSA capture device that reads a prepared file: the
// take on disk must be what the device handed out, in the WAV format verify and enroll read.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "end_to_end/AlsaCaptureDevice.h"
#include "end_to_end/KwdRunner.h"
#include "end_to_end/KwdTestFiles.h"
#include "formats/WavFile.h"

namespace {

constexpr const char* kStream = "tools/samples/en-US/stream.wav";

// The bytes of a WAV file's data chunk, and the format its header declares.
std::string DataChunk(const std::string& wav, KovraFormats::WavFormat& format) {
    size_t at = 0;
    const auto read = [&](uint8_t* into, size_t count) {
        if (count > wav.size() - at) {
            return false;
        }
        std::memcpy(into, wav.data() + at, count);
        at += count;
        return true;
    };
    return KovraFormats::ReadWavHeader(read, format) == KovraFormats::WavHeaderCheck::Accepted ? wav.substr(at) : "";
}

TEST(KwdRecord, TheTakeIsTheDevicesSamplesInA16kHzWavThatVerifyHears) {
    if (!ShippedPackPresent()) {
        GTEST_SKIP() << "the shipped pack or the demo samples are not in the repository";
    }
    ScratchFolder scratch;
    const std::string take = scratch.Path("take.wav");
    KwdRun run;
    {
        const AlsaCaptureDevice device(scratch, RepoPath(kStream));
        // The stream's first phrase ends at 7.9 s: 9 s hold it whole.
        run = RunKwd({"record", "--device", AlsaCaptureDevice::kDevice, "--seconds", "9", "--json", take});
    }
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("kwd: "), std::string::npos) << run.err;

    KovraFormats::WavFormat format;
    const std::string samples = DataChunk(ScratchFolder::Read(take), format);
    EXPECT_EQ(format.format, KovraFormats::kWavPcm);
    EXPECT_EQ(format.bits, 16);
    EXPECT_EQ(format.channels, 1);
    EXPECT_EQ(format.rate, 16000u);
    EXPECT_EQ(format.dataBytes, 9u * 16000 * 2);
    ASSERT_EQ(samples.size(), format.dataBytes);
    // Exact: the device hands out the stream's 16-bit samples over 32768, and the one sample rule's
    // scale of 32767 moves only samples above half scale, which the stream never reaches.
    KovraFormats::WavFormat streamFormat;
    const std::string stream = DataChunk(ScratchFolder::Read(RepoPath(kStream)), streamFormat);
    ASSERT_GE(stream.size(), samples.size());
    const size_t same =
        static_cast<size_t>(std::mismatch(samples.begin(), samples.end(), stream.begin()).first - samples.begin());
    EXPECT_EQ(same / 2, samples.size() / 2) << "the first sample that differs";

    int peak = 0;
    for (size_t i = 0; i < samples.size(); i += 2) {
        int16_t sample = 0;
        std::memcpy(&sample, samples.data() + i, 2);
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    const auto document = nlohmann::json::parse(run.out);
    EXPECT_EQ(document["command"], "record");
    EXPECT_EQ(document["file"], take);
    EXPECT_EQ(document["device"], AlsaCaptureDevice::kDevice);
    EXPECT_EQ(document["seconds"], 9.0);
    EXPECT_NEAR(document["peakDbfs"].get<double>(), 20.0 * std::log10(peak / 32768.0), 1e-3);

    const KwdRun verify = RunKwd({"verify", "--json", take});
    EXPECT_EQ(verify.exitCode, 0) << verify.err;
    EXPECT_EQ(nlohmann::json::parse(verify.out)["detected"], true) << verify.out;
}

// kwd record me.kwov by mistake must cost nothing; --force is the way to mean it.
TEST(KwdRecord, AUserModelIsLeftAsItWasUnlessForced) {
    ScratchFolder scratch;
    const std::string model = std::string("KWOV\x01\0\0\0", 8) + std::string(120, '\x5A');
    const std::string file = scratch.Write("me.kwov", model);
    const AlsaCaptureDevice device(scratch, scratch.WriteWav("speech.wav", std::vector<int16_t>(16000, 3000)));

    const KwdRun refused = RunKwd({"record", "--device", AlsaCaptureDevice::kDevice, file});
    EXPECT_EQ(refused.exitCode, 3) << refused.err;
    EXPECT_NE(refused.err.find("kwd: " + file +
                               " is a user model; kwd will not write a recording over it (use --force to replace it)"),
              std::string::npos)
        << refused.err;
    EXPECT_TRUE(refused.out.empty()) << refused.out;
    EXPECT_EQ(ScratchFolder::Read(file), model);

    const KwdRun forced =
        RunKwd({"record", "--device", AlsaCaptureDevice::kDevice, "--seconds", "0.5", "--force", file});
    ASSERT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(forced.out, "Recording 0.5 s from kwdcapture into " + file +
                              ": say \"hey computer\" now.\nRecorded 0.5 s into " + file + " (peak -20.8 dBFS).\n");
    // The phrase is the language's, from its keyphrase model: a German pack asks for its own.
    const KwdRun german =
        RunKwd({"record", "--device", AlsaCaptureDevice::kDevice, "--seconds", "0.5", "--pack", "de-DE", file});
    ASSERT_EQ(german.exitCode, 0) << german.err;
    EXPECT_NE(german.out.find(": say \"hallo computer\" now."), std::string::npos) << german.out;
    KovraFormats::WavFormat format;
    EXPECT_EQ(DataChunk(ScratchFolder::Read(file), format).size(), 8000u * 2);
}

// A take that enroll is likely to refuse is still kept, with one line that says why. The
// clipped one reaches full scale on one side only, at the largest sample a 16-bit device has.
TEST(KwdRecord, AVeryQuietClippedOrSilentTakeIsKeptWithAWarning) {
    struct Level {
        int16_t high;
        int16_t low;
        const char* warning;
    };
    for (const Level& level : {Level{100, -100, "kwd: the recording is very quiet (peak -50.3 dBFS)"},
                               Level{32767, -1000, "kwd: the recording clipped (it reached full scale)"},
                               Level{0, 0, "kwd: the recording is silent (every sample is zero)"}}) {
        ScratchFolder scratch;
        std::vector<int16_t> square(16000);
        for (size_t i = 0; i < square.size(); ++i) {
            square[i] = (i / 20) % 2 != 0 ? level.high : level.low;
        }
        const AlsaCaptureDevice device(scratch, scratch.WriteWav("level.wav", square));
        const std::string take = scratch.Path("take.wav");
        const KwdRun run =
            RunKwd({"record", "--device", AlsaCaptureDevice::kDevice, "--seconds", "1", "--quiet", take});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_NE(run.err.find(level.warning), std::string::npos) << run.err;
        KovraFormats::WavFormat format;
        EXPECT_EQ(DataChunk(ScratchFolder::Read(take), format).size(), 16000u * 2) << level.warning;
    }
}

}  // namespace
