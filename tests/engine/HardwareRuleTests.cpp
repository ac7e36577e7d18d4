// The simulated detector's reporting rules, against a scripted engine whose scores and voice
// activity are given frame by frame: which score fires, when its block is handed out, what it says.
// These are the rules as they stand (in HardwareKeywordDetector.cpp), all in one place:
//   - a score fires only when strictly above the threshold;
//   - the block is handed out with the frame that fired, carrying that frame's score; for the
//     deaf period after it (the package's refractory frames) no score fires;
//   - KeywordEnd is the end of the frame that fired, KeywordStart the start of its speech run but
//     at most 1.5 s before KeywordEnd.

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "ScriptedEngine.h"
#include "end_to_end/ArmingBlockBuilder.h"
#include "formats/DetectionResult.h"
#include "hardware/HardwareKeywordDetector.h"

namespace {

using KovraHardware::HardwareKeywordDetector;
using KovraHardware::ResultBlocks;
using ScriptedEngine::Function;

constexpr GUID kPattern = {0x5A5A0002u, 0x0002, 0x0003, {4, 5, 6, 7, 8, 9, 10, 11}};
constexpr uint32_t kFrame = 160;          // the scripted engine's frame size
constexpr uint64_t kFrameUnits = 100000;  // one 10 ms frame in 100 ns units
constexpr int32_t kThresholdUnits = 640;  // a score of 2.5
constexpr uint32_t kRefractoryFrames = 100;

// A package the detector takes (its engine is scripted, so nothing inside is read but DETC).
std::vector<uint8_t> Package() {
    std::vector<uint8_t> package = {'K', 'W', 'O', 'V', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'D', 'E',
                                    'T', 'C', 12,  0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   0};
    package[8] = static_cast<uint8_t>(package.size());
    package[28] = static_cast<uint8_t>(kRefractoryFrames);
    return package;
}

class HardwareRules : public ::testing::Test {
protected:
    void SetUp() override { ScriptedEngine::Reset(); }

    // One score per frame, every frame speech.
    void Script(const std::vector<float>& scores) {
        std::vector<ScriptedEngine::ScoreAnswer> answers;
        for (const float score : scores) {
            answers.push_back({0, {score}});
        }
        ScriptedEngine::QueueScores(answers);
        ScriptedEngine::SetVadStates({}, 0);
    }

    // Feeds `frames` frames of silence; the blocks completed meanwhile.
    ResultBlocks Feed(HardwareKeywordDetector& detector, size_t frames) {
        ResultBlocks results;
        const std::vector<float> audio(frames * kFrame, 0.0f);
        EXPECT_EQ(detector.Feed(audio, results), 0);
        return results;
    }

    static KovraFormats::ResultBlockFields Fields(const std::vector<uint8_t>& block) {
        return KovraFormats::ReadResultBlock(
            std::span<const uint8_t, KovraFormats::kResultBlockSize>(block.data(), KovraFormats::kResultBlockSize));
    }
};

// One crafted score track: speech from the first frame, a score equal to the threshold at frame
// 240 (no hit), above it at frame 250 (the hit), a higher one at frame 271 and at frame 350, both
// within the deaf period, and above again at frame 351, the first frame after it.
TEST_F(HardwareRules, AHitIsHandedOutWithTheFrameThatFiredAndStartsAtMost1_5SecondsBack) {
    std::vector<float> scores(400, 1.0f);
    scores[240] = 2.5f;  // exactly the threshold
    scores[250] = 3.0f;
    scores[271] = 3.5f;  // deaf: neither a hit of its own nor a higher score for the first
    scores[350] = 3.0f;  // the deaf period's last frame
    scores[351] = 3.25f;
    Script(scores);
    HardwareKeywordDetector detector(kPattern);
    ASSERT_TRUE(detector.Arm(KovraHardware::ArmingBlockAround(kPattern, Package(), kThresholdUnits)).Armed());

    EXPECT_TRUE(Feed(detector, 250).empty()) << "a score equal to the threshold fired";
    // The frame that fires hands its block out at once: nothing waits for the score to fall.
    const ResultBlocks results = Feed(detector, 1);
    ASSERT_EQ(results.size(), 1u);
    const KovraFormats::ResultBlockFields hit = Fields(results[0]);
    EXPECT_EQ(hit.keywordEnd, 251 * kFrameUnits);
    // The speech run began at 0 s, 2.51 s before the end: the start is held to 1.5 s back.
    EXPECT_EQ(hit.keywordStart, 251 * kFrameUnits - 15000000);
    EXPECT_EQ(hit.kpdScore, 3.0 * 256) << "the block carries the score that fired";

    EXPECT_TRUE(Feed(detector, 100).empty()) << "a score within the deaf period fired";
    const ResultBlocks next = Feed(detector, 1);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(Fields(next[0]).keywordEnd, 352 * kFrameUnits);
    EXPECT_EQ(Fields(next[0]).kpdScore, 3.25 * 256);

    EXPECT_TRUE(Feed(detector, 48).empty());
    ResultBlocks rest;
    EXPECT_EQ(detector.Finish(rest), 0);
    EXPECT_TRUE(rest.empty());
}

// An arm the engine refuses leaves no session behind: sessions are few (64) and shared.
TEST_F(HardwareRules, AnArmTheEngineRefusesDestroysItsSession) {
    ScriptedEngine::FailCall(Function::SetModel, 0, 5);
    HardwareKeywordDetector detector(kPattern);
    const KovraHardware::ArmResult armed = detector.Arm(KovraHardware::ArmingBlockAround(kPattern, Package()));
    EXPECT_EQ(armed.engineStatus, 5);
    EXPECT_FALSE(detector.IsArmed());
    const std::vector<uint32_t> sessions = ScriptedEngine::CreatedSessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(ScriptedEngine::DestroyCount(sessions[0]), 1);

    // Armed after all, the one session it holds is destroyed once with the detector.
    ScriptedEngine::Reset();
    {
        HardwareKeywordDetector armedDetector(kPattern);
        ASSERT_TRUE(armedDetector.Arm(KovraHardware::ArmingBlockAround(kPattern, Package())).Armed());
    }
    ASSERT_EQ(ScriptedEngine::CreatedSessions().size(), 1u);
    EXPECT_EQ(ScriptedEngine::DestroyCount(ScriptedEngine::CreatedSessions()[0]), 1);
}

}  // namespace
