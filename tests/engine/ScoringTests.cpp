// Judging scores and VAD quality during verification.

#include <cmath>
#include <cstdio>
#include <limits>

#include "WrapperFixture.h"

namespace {

using Scoring = WrapperFixture;
using ScriptedEngine::ScoreAnswer;

const std::string bestScoreLine = "[FeedRecording] Best score(%f), predefined KPD float threshold (%f).";
const std::string tooLowLine = "[FeedRecording] Recording quality is too low. Returning false as a detection result.";

bool HasLineStartingWith(const CapturingLogger& logger, const std::string& prefix) {
    for (const auto& entry : logger.entries) {
        if (entry.text.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

class Threshold : public WrapperFixture, public ::testing::WithParamInterface<std::pair<float, bool>> {};

// 2560 in 1/256 units is a score of 10.0; only a score above it counts.
TEST_P(Threshold, OnlyAScoreAboveTheThresholdIsADetection) {
    const auto [score, expected] = GetParam();
    ScriptedEngine::QueueScores({ScoreAnswer{0, {score}}});
    MediaBufferPtr recording = FloatRecording(Ramp(10));
    bool detected = false;

    EXPECT_EQ(Verify(recording.get(), 0, &detected), S_OK);
    EXPECT_EQ(detected, expected);
}

const char* const thresholdNames[] = {"Equal", "Above", "Below", "NotANumber", "Infinite"};

INSTANTIATE_TEST_SUITE_P(Wrapper, Threshold,
                         ::testing::Values(std::pair<float, bool>{10.0f, false}, std::pair<float, bool>{10.01f, true},
                                           std::pair<float, bool>{9.99f, false},
                                           std::pair<float, bool>{std::numeric_limits<float>::quiet_NaN(), false},
                                           std::pair<float, bool>{std::numeric_limits<float>::infinity(), true}),
                         [](const auto& info) { return std::string(thresholdNames[info.index]); });

TEST_F(Scoring, DetectionTimeCountsScoreReadsAndStopsFeeding) {
    ScriptedEngine::QueueScores({ScoreAnswer{-1, {}}, ScoreAnswer{-1, {}}, ScoreAnswer{0, {20.0f}}});
    MediaBufferPtr recording = FloatRecording(Ramp(1600));
    bool detected = false;

    EXPECT_EQ(Verify(recording.get(), 0, &detected), S_OK);
    EXPECT_TRUE(detected);
    ExpectLine("[GetScores] Key phrase detected, KPD score(20.000000), time (0.020000).", Form::Formatted, 5, 1);
    EXPECT_EQ(ScriptedEngine::CountOf(Function::FeedAudioFrame), 3u);
    ExpectLine("[FeedRecording] Best score(20.000000), predefined KPD float threshold (10.000000).", Form::Formatted, 5,
               1);
}

TEST_F(Scoring, TooSmallArrayGrowsToTheEngineCountWithinOneRead) {
    ScriptedEngine::SetScoresSize(1);
    ScriptedEngine::QueueScores({ScoreAnswer{-1, {}}, ScoreAnswer{-1, {}}, ScoreAnswer{0, {1.0f, 2.0f, 20.0f}}});
    MediaBufferPtr recording = FloatRecording(Ramp(1600));
    bool detected = false;

    EXPECT_EQ(Verify(recording.get(), 0, &detected), S_OK);
    EXPECT_TRUE(detected);
    // The retry belongs to the third read: still 2 × 160 samples before it.
    ExpectLine("[GetScores] Key phrase detected, KPD score(20.000000), time (0.020000).", Form::Formatted, 5, 1);
    const auto reads = ScriptedEngine::CallsOf(Function::GetScores);
    ASSERT_EQ(reads.size(), 5u);
    EXPECT_TRUE(reads[0].nullPointer);
    EXPECT_EQ(reads[3].count, 1u);
    EXPECT_EQ(reads[3].status, 2);
    EXPECT_EQ(reads[4].count, 3u);
    EXPECT_EQ(reads[4].status, 0);
    EXPECT_FALSE(logger.Contains("[FeedRecording] Failed to get scores."));
}

struct ScoreSequence {
    const char* name;
    std::vector<ScoreAnswer> answers;
    bool failFirstQualityRead;
    bool detected;
    float bestScore;  // in the best score line, when detected
};

// Cases print as their names, so that test names stay the same from build to build.
void PrintTo(const ScoreSequence& value, std::ostream* out) { *out << value.name; }

class ScoreSequences : public WrapperFixture, public ::testing::WithParamInterface<ScoreSequence> {};

TEST_P(ScoreSequences, SetClearAndKeepTheBestScore) {
    const ScoreSequence& sequence = GetParam();
    ScriptedEngine::QueueScores(sequence.answers);
    if (sequence.failFirstQualityRead) {
        ScriptedEngine::FailIntOutput(6, 0, 7);
    }
    MediaBufferPtr recording = FloatRecording(Ramp(1600));
    bool detected = false;

    EXPECT_EQ(Verify(recording.get(), 0, &detected), S_OK);
    EXPECT_EQ(detected, sequence.detected);
    if (sequence.detected) {
        char line[160];
        std::snprintf(line, sizeof(line), bestScoreLine.c_str(), static_cast<double>(sequence.bestScore), 10.0);
        EXPECT_TRUE(logger.Contains(line)) << line;
    } else {
        EXPECT_FALSE(HasLineStartingWith(logger, "[FeedRecording] Best score("));
        EXPECT_FALSE(HasLineStartingWith(logger, "[FeedRecording] Recording quality"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Wrapper, ScoreSequences,
    ::testing::Values(
        // A detection stops the examination of the scores of the same read.
        ScoreSequence{"StopsAtTheDetectingScore", {ScoreAnswer{0, {20.0f, 50.0f, 5.0f}}}, false, true, 20.0f},
        ScoreSequence{"LaterScoreDetects", {ScoreAnswer{0, {5.0f, 12.0f}}}, false, true, 12.0f},
        ScoreSequence{"BestOverEarlierReads",
                      {ScoreAnswer{0, {9.0f}}, ScoreAnswer{0, {3.0f}}, ScoreAnswer{0, {15.0f}}},
                      false,
                      true,
                      15.0f},
        // Without a successful VAD read the detection is not final, and a lower score clears it.
        ScoreSequence{"ClearedWhenNotConfirmed", {ScoreAnswer{0, {20.0f}}, ScoreAnswer{0, {5.0f}}}, true, false, 0.0f},
        ScoreSequence{"EqualScoreKeepsIt", {ScoreAnswer{0, {20.0f}}, ScoreAnswer{0, {10.0f}}}, true, true, 20.0f},
        ScoreSequence{"NothingAbove", {ScoreAnswer{0, {1.0f}}, ScoreAnswer{0, {9.5f}}}, false, false, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

struct QualityCase {
    const char* name;
    std::vector<int32_t> qualities;  // one per score read, the last repeating
    int32_t vadStateAfter;           // VAD state answered throughout
    uint32_t threshold;
    bool detected;
    std::string quality;  // as logged
};

// Cases print as their names, so that test names stay the same from build to build.
void PrintTo(const QualityCase& value, std::ostream* out) { *out << value.name; }

class Quality : public WrapperFixture, public ::testing::WithParamInterface<QualityCase> {};

// Detection at the third read; the average of the VAD quality values read so far decides.
TEST_P(Quality, AverageBelowTheThresholdTurnsADetectionIntoFalse) {
    const QualityCase& quality = GetParam();
    detection.QualityThreshold = quality.threshold;
    ScriptedEngine::QueueScores({ScoreAnswer{-1, {}}, ScoreAnswer{-1, {}}, ScoreAnswer{0, {20.0f}}});
    ScriptedEngine::SetVadQualities(quality.qualities, quality.qualities.back());
    ScriptedEngine::SetVadStates({}, quality.vadStateAfter);
    MediaBufferPtr recording = FloatRecording(Ramp(1600));
    bool detected = false;

    EXPECT_EQ(Verify(recording.get(), 0, &detected), S_OK);
    EXPECT_EQ(detected, quality.detected);
    ExpectLine("[FeedRecording] Recording quality: " + quality.quality + ".", Form::Formatted, 5, 1);
    if (quality.detected) {
        EXPECT_FALSE(logger.Contains(tooLowLine));
    } else {
        ExpectLine(tooLowLine, Form::Plain, 4, 1);
        EXPECT_TRUE(logger.InOrder(
            {"[FeedRecording] Recording quality: " + quality.quality + ".", tooLowLine, "[FeedRecording] Exit."}));
    }
}

INSTANTIATE_TEST_SUITE_P(Wrapper, Quality,
                         ::testing::Values(QualityCase{"Above", {40}, 0, 30, true, "40"},
                                           QualityCase{"Equal", {30}, 0, 30, true, "30"},
                                           QualityCase{"Below", {20}, 0, 30, false, "20"},
                                           QualityCase{"AverageTruncates", {10, 20, 31}, 0, 21, false, "20"},
                                           QualityCase{"AverageAtThreshold", {10, 20, 31}, 0, 20, true, "20"},
                                           // Compared unsigned: a negative average is never too low.
                                           QualityCase{"NegativeAverage", {-50}, 0, 30, true, "4294967246"},
                                           // Without a VAD state of 0 no quality is read and the average is 0.
                                           QualityCase{"VadNeverZero", {90}, 1, 1, false, "0"},
                                           QualityCase{"VadNeverZeroNoLimit", {90}, 1, 0, true, "0"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Scoring, DetectionWhileDrainingEndsTheDraining) {
    ScriptedEngine::SetFlushStatuses({0, 0, 0, 0, 0}, -1);
    ScriptedEngine::QueueScores({ScoreAnswer{-1, {}}, ScoreAnswer{0, {20.0f}}});
    MediaBufferPtr recording = FloatRecording(Ramp(10));
    bool detected = false;

    EXPECT_EQ(Verify(recording.get(), 0, &detected), S_OK);
    EXPECT_TRUE(detected);
    EXPECT_EQ(ScriptedEngine::CountOf(Function::Flush), 1u);
}

}  // namespace
