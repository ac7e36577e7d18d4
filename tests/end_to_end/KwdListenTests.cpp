// kwd listen through PortAudio against an ALSA capture device that reads a prepared file
// (ALSA's file plugin with an infile), so that no microphone is needed.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "end_to_end/KwdRunner.h"
#include "end_to_end/KwdTestFiles.h"

namespace {

// HOME points at a folder whose .asoundrc defines the device, for the child kwd only. ALSA keeps
// its parsed configuration until the process ends (its own allocation, not kwd's), so the leak
// check of sanitizer builds is off for this child.
class AlsaHome {
public:
    explicit AlsaHome(const std::string& folder) : home(Saved("HOME")), asan(Saved("ASAN_OPTIONS")) {
        setenv("HOME", folder.c_str(), 1);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    }
    ~AlsaHome() {
        setenv("HOME", home.c_str(), 1);
        setenv("ASAN_OPTIONS", asan.c_str(), 1);
    }

private:
    static std::string Saved(const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr ? value : "";
    }
    std::string home;
    std::string asan;
};

TEST(KwdListen, HearsThePhrasesFromACaptureDeviceReadingAFile) {
    if (!ShippedPackPresent()) {
        GTEST_SKIP() << "the shipped pack or the demo samples are not in the repository";
    }
    ScratchFolder scratch;
    // The sample stream's samples, headerless: what the file plugin hands out as captured audio.
    const std::string wav = ScratchFolder::Read(RepoPath("tools/samples/en-US/stream.wav"));
    const size_t data = wav.find("data");
    ASSERT_NE(data, std::string::npos);
    const std::string raw = scratch.Write("stream.raw", wav.substr(data + 8));
    scratch.Write(".asoundrc",
                  "pcm.kwdfile {\n  type file\n  slave.pcm \"null\"\n  file \"/dev/null\"\n"
                  "  infile \"" +
                      raw +
                      "\"\n  format \"raw\"\n}\n"
                      "pcm.kwdcapture {\n  type plug\n  slave {\n    pcm \"kwdfile\"\n"
                      "    format S16_LE\n    rate 16000\n    channels 1\n  }\n}\n");
    const AlsaHome home(scratch.Path(""));
    const KwdRun run = RunKwd({"listen", "--device", "kwdcapture", "--seconds", "18", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // One object a line per detection as it happens, then the summary.
    std::vector<nlohmann::json> lines;
    std::istringstream out(run.out);
    for (std::string line; std::getline(out, line);) {
        lines.push_back(nlohmann::json::parse(line));
    }
    ASSERT_GE(lines.size(), 1u) << run.out;
    const nlohmann::json& summary = lines.back();
    EXPECT_EQ(summary["command"], "listen");
    EXPECT_NEAR(summary["seconds"].get<double>(), 18.0, 0.5);
    // The file plugin hands out audio faster than real time and PortAudio drops what it cannot
    // take, so which stretches of the two phrases reach kwd varies: at least one must be heard,
    // never more than were spoken, each reported as it happens.
    const size_t heard = summary["detections"].size();
    EXPECT_GE(heard, 1u) << run.out;
    EXPECT_LE(heard, 2u) << run.out;
    EXPECT_EQ(lines.size(), heard + 1) << run.out;
    EXPECT_EQ(lines.front()["event"], "detection");
}

TEST(KwdListen, AnUnknownDeviceIsNamedInOneLine) {
    if (!ShippedPackPresent()) {
        GTEST_SKIP() << "the shipped pack is not in the repository";
    }
    ScratchFolder scratch;
    const AlsaHome home(scratch.Path(""));
    const KwdRun run = RunKwd({"listen", "--device", "no-such-device-anywhere", "--seconds", "1"});
    EXPECT_EQ(run.exitCode, 5) << run.err;
    EXPECT_NE(run.err.find("kwd: no input device named 'no-such-device-anywhere'"), std::string::npos) << run.err;
}

}  // namespace
