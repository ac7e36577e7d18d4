// kwd listen through PortAudio against an ALSA capture device that reads a prepared file
// (ALSA's file plugin with an infile), so that no microphone is needed.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "end_to_end/AlsaCaptureDevice.h"
#include "end_to_end/KwdRunner.h"
#include "end_to_end/KwdTestFiles.h"

namespace {

TEST(KwdListen, HearsThePhrasesFromACaptureDeviceReadingAFile) {
    if (!ShippedPackPresent()) {
        GTEST_SKIP() << "the shipped pack or the demo samples are not in the repository";
    }
    ScratchFolder scratch;
    const AlsaCaptureDevice device(scratch, RepoPath("tools/samples/en-US/stream.wav"));
    const KwdRun run = RunKwd({"listen", "--device", AlsaCaptureDevice::kDevice, "--seconds", "18", "--json"});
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
    // The device hands out every sample: both phrases are heard, each reported as it happens.
    const size_t heard = summary["detections"].size();
    EXPECT_EQ(heard, 2u) << run.out;
    EXPECT_EQ(lines.size(), heard + 1) << run.out;
    EXPECT_EQ(lines.front()["event"], "detection");
}

// devices lists what --device takes: the test's ALSA device is among them, by the name that
// listen then opens.
TEST(KwdCapture, DevicesListsTheNamesDeviceTakes) {
    ScratchFolder scratch;
    const AlsaCaptureDevice device(scratch, RepoPath("tools/samples/en-US/verify.wav"));
    const KwdRun run = RunKwd({"devices", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json listed = nlohmann::json::parse(run.out);
    bool found = false;
    for (const nlohmann::json& entry : listed["devices"]) {
        found = found || entry["name"] == AlsaCaptureDevice::kDevice;
        EXPECT_GT(entry["channels"].get<int>(), 0) << entry.dump();
    }
    EXPECT_TRUE(found) << run.out;
    const KwdRun table = RunKwd({"devices"});
    EXPECT_NE(table.out.find(std::string(" ") + AlsaCaptureDevice::kDevice), std::string::npos) << table.out;
}

// The audio libraries under PortAudio print a line for each device they probe and cannot open
// (a hundred without a sound card); kwd's own line must be all that reaches the user.
TEST(KwdCapture, AnUnknownDeviceIsNamedInOneLineForListenAndRecord) {
    if (!ShippedPackPresent()) {
        GTEST_SKIP() << "the shipped pack is not in the repository";
    }
    ScratchFolder scratch;
    const AlsaCaptureDevice none(scratch);
    const std::string take = scratch.Path("take.wav");
    for (const std::vector<std::string>& command : {std::vector<std::string>{"listen"}, {"record", take}}) {
        std::vector<std::string> arguments = command;
        arguments.insert(arguments.end(), {"--device", "no-such-device-anywhere", "--seconds", "1"});
        const KwdRun run = RunKwd(arguments);
        EXPECT_EQ(run.exitCode, 5) << command[0] << ": " << run.err;
        EXPECT_EQ(run.err.rfind("kwd: no input device named 'no-such-device-anywhere' (input devices: ", 0), 0u)
            << command[0] << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << command[0] << ": " << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(take));
}

}  // namespace
