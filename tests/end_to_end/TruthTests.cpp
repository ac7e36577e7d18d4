// Scoring detections against the truth file (--truth): how late a detection may end, what is a
// false alarm, and which lines of the file are read.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "end_to_end/KwdTestFiles.h"
#include "host/KwdError.h"
#include "host/Truth.h"

namespace {

Kwd::Detection EndingAt(double seconds) {
    Kwd::Detection detection;
    detection.startSeconds = seconds - 0.8;
    detection.endSeconds = seconds;
    return detection;
}

// One phrase from 5 s to 6 s: a detection finds it when it ends from 5 s to 7 s, both included.
TEST(Truth, ADetectionFindsThePhraseWhenItEndsFromItsStartToOneSecondAfterItsEnd) {
    const std::vector<Kwd::Phrase> phrases = {{"", 5.0, 6.0}};
    const struct {
        double end;
        bool finds;
    } cases[] = {{4.99, false}, {5.0, true}, {5.5, true}, {6.0, true}, {7.0, true}, {7.01, false}, {12.0, false}};
    for (const auto& c : cases) {
        Kwd::TruthJudge judge(phrases, "stream.wav");
        double phraseEnd = -1;
        EXPECT_EQ(judge.Judge(EndingAt(c.end), &phraseEnd), c.finds) << c.end;
        EXPECT_EQ(phraseEnd, c.finds ? 6.0 : -1.0) << c.end;
        Kwd::TruthScore score;
        judge.Finish(10.0, score);
        EXPECT_EQ(score.found, c.finds ? 1u : 0u) << c.end;
        EXPECT_EQ(score.Missed(), c.finds ? 0u : 1u) << c.end;
        EXPECT_EQ(score.falseAlarms, c.finds ? 0u : 1u) << c.end;
    }
}

// A second detection of a phrase already found is a false alarm, as is one near no phrase; the
// rate is per hour of audio heard over every input.
TEST(Truth, RepeatsAndStrayDetectionsAreFalseAlarmsCountedPerHour) {
    const std::vector<Kwd::Phrase> phrases = {{"", 5.0, 6.0}, {"", 20.0, 21.0}};
    Kwd::TruthJudge judge(phrases, "stream.wav");
    EXPECT_TRUE(judge.Judge(EndingAt(6.2), nullptr));
    EXPECT_FALSE(judge.Judge(EndingAt(6.5), nullptr));  // the same phrase again
    EXPECT_FALSE(judge.Judge(EndingAt(13.0), nullptr));
    Kwd::TruthScore score;
    judge.Finish(900.0, score);
    Kwd::TruthJudge second(phrases, "other.wav");
    second.Finish(900.0, score);
    EXPECT_EQ(score.phrases, 4u);
    EXPECT_EQ(score.found, 1u);
    EXPECT_EQ(score.Missed(), 3u);
    EXPECT_EQ(score.falseAlarms, 2u);
    EXPECT_DOUBLE_EQ(score.seconds, 1800.0);
    EXPECT_DOUBLE_EQ(score.FalseAlarmsPerHour(), 4.0);
}

TEST(Truth, PhrasesOfANamedFileBelongToThatInputOnly) {
    const std::vector<Kwd::Phrase> phrases = {{"a.wav", 1.0, 2.0}, {"/elsewhere/b.wav", 3.0, 4.0}, {"", 9.0, 10.0}};
    Kwd::TruthScore a;
    Kwd::TruthJudge(phrases, "/home/me/a.wav").Finish(1.0, a);
    EXPECT_EQ(a.phrases, 2u);  // its own and the one for any input
    Kwd::TruthScore b;
    Kwd::TruthJudge(phrases, "/home/me/b.wav").Finish(1.0, b);
    EXPECT_EQ(b.phrases, 2u);  // matched by name alone
    Kwd::TruthJudge onlyA(phrases, "/home/me/a.wav");
    EXPECT_FALSE(onlyA.Judge(EndingAt(3.5), nullptr)) << "b.wav's phrase is not a.wav's";
}

TEST(Truth, TheFileReadsPhrasesSkippingAHeadingCommentsAndBlankLines) {
    const ScratchFolder scratch;
    const std::string path = scratch.Write("truth.csv",
                                           "start,end\r\n"
                                           "# the phrases of the stream\n"
                                           "\n"
                                           "6.1,6.9\r\n"
                                           " 13.0 , 13.75 \n"
                                           "b.wav,1e1,11\n");
    const std::vector<Kwd::Phrase> phrases = Kwd::ReadTruth(path);
    ASSERT_EQ(phrases.size(), 3u);
    EXPECT_EQ(phrases[0].file, "");
    EXPECT_DOUBLE_EQ(phrases[0].start, 6.1);
    EXPECT_DOUBLE_EQ(phrases[0].end, 6.9);
    EXPECT_DOUBLE_EQ(phrases[1].start, 13.0);
    EXPECT_DOUBLE_EQ(phrases[1].end, 13.75);
    EXPECT_EQ(phrases[2].file, "b.wav");
    EXPECT_DOUBLE_EQ(phrases[2].start, 10.0);
    EXPECT_DOUBLE_EQ(phrases[2].end, 11.0);
}

// Anything else names the file and the line; a heading is taken on the first line only.
TEST(Truth, ALineThatIsNoPhraseIsRefusedWithItsNumber) {
    const struct {
        const char* content;
        const char* where;
    } cases[] = {
        {"1,2\nstart,end\n", ":2:"},     // a heading after a phrase
        {"# note\nstart,end\n", ":2:"},  // a heading not on the first line
        {"1,2\n3,2\n", ":2:"},           // ends before it starts
        {"1,2\n1,2,3,4\n", ":2:"},       // four fields
        {"1,2\n3;4\n", ":2:"},           // no comma
        {"1,2\n3,4s\n", ":2:"},          // a unit
        {"1,2\na.wav,x,2\n", ":2:"},     // a file with no start
        {"1,2\n,\n", ":2:"},             // empty fields
    };
    const ScratchFolder scratch;
    for (const auto& c : cases) {
        const std::string path = scratch.Write("truth.csv", c.content);
        try {
            Kwd::ReadTruth(path);
            ADD_FAILURE() << "accepted: " << c.content;
        } catch (const Kwd::KwdError& error) {
            EXPECT_EQ(error.exitCode, Kwd::ExitBadInput);
            EXPECT_NE(std::string(error.what()).find(path + c.where), std::string::npos) << error.what();
        }
    }
    EXPECT_THROW(Kwd::ReadTruth(scratch.Path("absent.csv")), Kwd::KwdError);
    // Whatever the first line holds, it is a heading when it is no phrase.
    EXPECT_EQ(Kwd::ReadTruth(scratch.Write("truth.csv", "file;start;end;\n2,3\n")).size(), 1u);
}

}  // namespace
