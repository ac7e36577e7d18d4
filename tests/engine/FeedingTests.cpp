// Turning recordings into engine frames: conversion, frame starts, padding, the keyword cut-off,
// and draining.

#include <cmath>
#include <limits>

#include "WrapperFixture.h"

namespace {

using Feeding = WrapperFixture;

// Sends recordings with known samples through verification and training and compares what the
// scripted engine received: the frames, their number, and the flush and score calls that follow.
// Engine answers are scripted first, then Verify or Train runs, and the recorded calls and log
// lines are read afterwards. The tests go from sample conversion through frame layout and the
// keyword cut-off to draining, where verification reads scores and training does not. Failures
// while feeding, scoring or draining are logged, yet verification still returns S_OK.
TEST_F(Feeding, SamplesAreClampedScaledAndRoundedHalfAwayFromZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const std::vector<float> samples{1.5f, 1.0f,     0.5f,      0.0f,  -0.5f, -1.5f,
                                     nan,  infinity, -infinity, -1.0f, -0.0f, 0.25f};
    // The scale is 32767 after clamping to -1..1, so -32768 does not occur. 0.5 gives 16383.5 and
    // becomes 16384, and -0.5 becomes -16384, where rounding half up would give -16383. NaN
    // becomes 0.
    const std::vector<int16_t> expected{32767, 32767, 16384, 0, -16384, -32767, 0, 32767, -32767, -32767, 0, 8192};
    MediaBufferPtr recording = FloatRecording(samples);
    bool detected = false;
    ASSERT_EQ(Verify(recording.get(), 0, &detected), S_OK);

    const auto frames = FedFrames();
    ASSERT_FALSE(frames.empty());
    ASSERT_EQ(frames[0].size(), 160u);
    EXPECT_EQ(std::vector<int16_t>(frames[0].begin(), frames[0].begin() + static_cast<std::ptrdiff_t>(expected.size())),
              expected);
}

// The current byte length decides how much is taken, not the samples written: 1030 bytes hold 257
// whole floats, and the two bytes left over are dropped.
struct Layout {
    const char* name;
    size_t samples;      // samples written into the buffer
    DWORD byteLength;    // its current length
    size_t sampleCount;  // what the wrapper must take of it
};

// Cases print as their names, so that test names stay the same from build to build.
void PrintTo(const Layout& value, std::ostream* out) { *out << value.name; }

class FrameLayouts : public WrapperFixture, public ::testing::WithParamInterface<std::tuple<Layout, bool>> {};

// Frames start every 160 samples; the last one is padded with zeros, and a recording that fills
// its frames exactly gets one frame of silence. Verification and training feed alike.
TEST_P(FrameLayouts, FramesCoverEverySampleThenZeros) {
    const auto& [layout, training] = GetParam();
    MediaBufferPtr recording = FloatRecording(Ramp(layout.samples), layout.byteLength);
    if (training) {
        ASSERT_EQ(Train({recording.get()}, {0}).result, S_OK);
    } else {
        bool detected = false;
        ASSERT_EQ(Verify(recording.get(), 0, &detected), S_OK);
    }

    ExpectLine("[FeedRecording] Starting feeding frames. Samples to feed: " + std::to_string(layout.sampleCount),
               Form::Plain, 5, 1);
    // The division rounds down and the extra one covers both endings: 400 samples give 2 + 1
    // frames, the last half filled, and 320 give 2 + 1, the last silent. An empty recording still
    // gives one frame.
    const size_t frameCount = layout.sampleCount / 160 + 1;
    const auto frames = FedFrames();
    ASSERT_EQ(frames.size(), frameCount);
    // Starts as zeros, so whatever lies beyond the last sample is the expected padding: for 400
    // samples, the final 80 of 480.
    std::vector<int16_t> expected(frameCount * 160, 0);
    for (size_t i = 0; i < layout.sampleCount; ++i) {
        expected[i] = RampValue(i);
    }
    EXPECT_EQ(ScriptedEngine::FedSamples(), expected);
    for (const auto& call : ScriptedEngine::CallsOf(Function::FeedAudioFrame)) {
        EXPECT_EQ(call.count, 160u);
    }
}

INSTANTIATE_TEST_SUITE_P(Wrapper, FrameLayouts,
                         ::testing::Combine(::testing::Values(Layout{"TwoFramesExactly", 320, 1280, 320},
                                                              Layout{"EndsInsideAFrame", 400, 1600, 400},
                                                              Layout{"Empty", 0, 0, 0}, Layout{"OneSample", 1, 4, 1},
                                                              Layout{"LengthCutsASample", 258, 1030, 257}),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_Training" : "_Verification");
                         });

class KeywordCutOff : public WrapperFixture, public ::testing::WithParamInterface<std::pair<int32_t, size_t>> {};

// A frame starts every 640 bytes (160 floats). The expected counts fit one rule: from position 2
// on, feeding ends after the first frame whose byte offset is at least the position minus one.
// Positions below 2 set no limit.
TEST_P(KeywordCutOff, FeedingStopsAtTheKeywordPositionFromTwoOn) {
    const auto [keywordBytePos, frameCount] = GetParam();
    MediaBufferPtr recording = FloatRecording(Ramp(32000));
    bool detected = false;
    ASSERT_EQ(Verify(recording.get(), keywordBytePos, &detected), S_OK);

    const auto frames = FedFrames();
    ASSERT_EQ(frames.size(), frameCount);
    const size_t lastStart = (frameCount - 1) * 160;
    // With 201 frames the last one starts at sample 32000, just past the end, and is silence; with
    // a cut-off it starts on a real sample.
    EXPECT_EQ(frames.back()[0], lastStart < 32000 ? RampValue(lastStart) : 0);
    EXPECT_TRUE(logger.InOrder({"[FeedRecording] Ended feeding frames", "[FeedRecording] Exit."}));
}

// 641 and 642 lie on either side of a step: the frame at byte 640 is the last for 641, but 642
// needs the one at 1280 too. The largest position lies far beyond the recording, so all 32000 /
// 160 + 1 = 201 frames are fed.
INSTANTIATE_TEST_SUITE_P(Wrapper, KeywordCutOff,
                         ::testing::Values(std::pair<int32_t, size_t>{64000, 101},  // stops after the frame at 16000
                                           std::pair<int32_t, size_t>{2, 2}, std::pair<int32_t, size_t>{641, 2},
                                           std::pair<int32_t, size_t>{642, 3}, std::pair<int32_t, size_t>{1, 201},
                                           std::pair<int32_t, size_t>{0, 201}, std::pair<int32_t, size_t>{-8, 201},
                                           std::pair<int32_t, size_t>{std::numeric_limits<int32_t>::max(), 201}),
                         [](const auto& info) {
                             const int32_t position = info.param.first;
                             // Test names may not contain a minus sign, so it is spelled out.
                             // Widening before the negation keeps the lowest int32_t from
                             // overflowing.
                             return "Position" + std::string(position < 0 ? "Minus" : "") +
                                    std::to_string(position < 0 ? -static_cast<int64_t>(position) : position);
                         });

TEST_F(Feeding, KeywordPositionsApplyPerRecordingInTraining) {
    MediaBufferPtr first = FloatRecording(Ramp(1600));
    MediaBufferPtr second = FloatRecording(Ramp(1600));
    MediaBufferPtr third = FloatRecording(Ramp(1600));
    ASSERT_EQ(Train({first.get(), second.get(), third.get()}, {3200, 1, -8}).result, S_OK);

    // Frames per utterance, counted between the utterance starts.
    std::vector<size_t> perUtterance;
    for (const auto& call : ScriptedEngine::Calls()) {
        if (call.function == Function::StartEnrollmentUtterance) {
            // Each utterance start opens a new counter. The check for an empty list below keeps
            // back() from being called before the first one.
            perUtterance.push_back(0);
        } else if (call.function == Function::FeedAudioFrame && !perUtterance.empty()) {
            ++perUtterance.back();
        }
    }
    // 3200 stops after the frame at byte 3200, the sixth; 1 and -8 set no limit, so those
    // recordings give 1600 / 160 + 1 = 11 frames.
    EXPECT_EQ(perUtterance, (std::vector<size_t>{6, 11, 11}));
}

TEST_F(Feeding, FeedFailureEndsTheFramesButStillDrainsAndSucceeds) {
    // Calls count from zero, so the second frame fails with status 5 and the other nine of eleven
    // are not fed.
    ScriptedEngine::FailCall(Function::FeedAudioFrame, 1, 5);
    MediaBufferPtr recording = FloatRecording(Ramp(1600));
    bool detected = false;

    EXPECT_EQ(Verify(recording.get(), 0, &detected), S_OK);
    EXPECT_EQ(ScriptedEngine::CountOf(Function::FeedAudioFrame), 2u);
    ExpectLine("[FeedRecording] Failed to feed frames.", Form::SdkStatus, 2, 1, 5);
    EXPECT_TRUE(logger.InOrder({"[FeedRecording] Failed to feed frames.", "[FeedRecording] Ended feeding frames",
                                "[FeedRecording] Exit.", "[VerifyKeyword] Exit."}));
    EXPECT_EQ(ScriptedEngine::CountOf(Function::Flush), 1u);
}

TEST_F(Feeding, DrainingRepeatsWhileTheEngineHasMoreAndScoresEachRound) {
    // Flush answers 0 twice and -1 from then on. 0 asks for another round and -1 ends draining
    // without a log line, which makes three calls.
    ScriptedEngine::SetFlushStatuses({0, 0}, -1);
    MediaBufferPtr recording = FloatRecording(Ramp(10));
    bool detected = false;

    EXPECT_EQ(Verify(recording.get(), 0, &detected), S_OK);
    EXPECT_EQ(ScriptedEngine::CountOf(Function::Flush), 3u);
    // The size query, then one frame and two rounds of draining, each reading scores, VAD state and quality.
    EXPECT_EQ(ScriptedEngine::CountOf(Function::GetScores), 1u + 1u + 2u);
    EXPECT_EQ(ScriptedEngine::CountOf(Function::GetIntOutput), 2u + (1u + 2u) * 2u);
    EXPECT_FALSE(logger.Contains("[FeedRecording] Flush failed."));
}

TEST_F(Feeding, NoScoresWhileFeedingIsSilentButWhileDrainingIsLogged) {
    // Leaves exactly one draining round after the three frames. All of them find no scores, so the
    // single line counted below must come from the draining round.
    ScriptedEngine::SetFlushStatuses({0}, -1);
    MediaBufferPtr recording = FloatRecording(Ramp(320));
    bool detected = false;

    EXPECT_EQ(Verify(recording.get(), 0, &detected), S_OK);
    int lines = 0;
    for (const auto& entry : logger.entries) {
        if (entry.text == "[FeedRecording] Failed to get scores.") {
            ++lines;
            EXPECT_EQ(entry.form, Form::SdkStatus);
            EXPECT_EQ(entry.level, 3);
            EXPECT_EQ(entry.status, -1);
        }
    }
    EXPECT_EQ(lines, 1);
}

TEST_F(Feeding, OtherScoreStatusesWhileFeedingAreLogged) {
    // Status 7 with no scores. Only -1, the status for having none yet, is passed over in silence
    // while feeding.
    ScriptedEngine::QueueScores({{7, {}}});
    MediaBufferPtr recording = FloatRecording(Ramp(10));
    bool detected = false;

    EXPECT_EQ(Verify(recording.get(), 0, &detected), S_OK);
    ExpectLine("[FeedRecording] Failed to get scores.", Form::SdkStatus, 3, 1, 7);
}

TEST_F(Feeding, FlushFailureIsLoggedAndEndsDraining) {
    // Later calls would answer 0, which means more to drain, so the count of one shows that the
    // failure itself ended the loop.
    ScriptedEngine::SetFlushStatuses({5}, 0);
    MediaBufferPtr recording = FloatRecording(Ramp(10));
    bool detected = false;

    EXPECT_EQ(Verify(recording.get(), 0, &detected), S_OK);
    EXPECT_EQ(ScriptedEngine::CountOf(Function::Flush), 1u);
    ExpectLine("[FeedRecording] Flush failed.", Form::SdkStatus, 3, 1, 5);
}

TEST_F(Feeding, TrainingDrainsUntilTheEngineIsEmptyWithoutScoring) {
    ScriptedEngine::SetFlushStatuses({0, 0, 0}, -1);
    MediaBufferPtr recording = FloatRecording(Ramp(320));

    ASSERT_EQ(Train({recording.get()}, {0}).result, S_OK);
    // Three rounds answered with 0 and the fourth call that ends draining.
    EXPECT_EQ(ScriptedEngine::CountOf(Function::Flush), 4u);
    EXPECT_EQ(ScriptedEngine::CountOf(Function::GetScores), 0u);
    EXPECT_EQ(ScriptedEngine::CountOf(Function::GetIntOutput), 2u);  // the frame size query only
    EXPECT_FALSE(logger.Contains("[FeedRecording] Getting Scores size"));
}

TEST_F(Feeding, VadFailuresAreLoggedAndTheQualityIsStillRead) {
    // The arguments are the output's id, which of its reads fails, counted from zero, and the
    // status. Here the first read of the state (2) and the second read of the quality (6) fail.
    ScriptedEngine::FailIntOutput(2, 0, 8);
    ScriptedEngine::FailIntOutput(6, 1, 9);
    MediaBufferPtr recording = FloatRecording(Ramp(320));
    bool detected = false;

    EXPECT_EQ(Verify(recording.get(), 0, &detected), S_OK);
    const auto reads = ScriptedEngine::CallsOf(Function::GetIntOutput);
    // Frame size query (2), then state and quality for each of the three frames.
    ASSERT_EQ(reads.size(), 2u + 6u);
    EXPECT_EQ(reads[2].id, 2);
    // The quality read directly follows the failed state read, so one failure does not skip the
    // other value.
    EXPECT_EQ(reads[3].id, 6);
    EXPECT_EQ(reads[3].count, 1u);
    ExpectLine("[GetVadQuality] Failed to get VAD output.", Form::SdkStatus, 3, 1, 8);
    ExpectLine("[FeedRecording] Failed to get VAD quality.", Form::SdkStatus, 3, 1, 9);
}

}  // namespace
