// One verdict per take, with its reason: verify and enroll judge a take alike and say why it
// counted or not (score and threshold, quality and its limit, or what makes it unusable), in text
// and in --json; detect says how close an input without detections came.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "end_to_end/KwdRunner.h"
#include "end_to_end/KwdTestFiles.h"

namespace {

using nlohmann::json;

std::string Sample(const std::string& name) { return RepoPath("tools/samples/en-US/" + name); }

// The 16-bit samples of a PCM WAV file's data chunk.
std::vector<int16_t> ReadSamples(const std::string& path) {
    // Walks the RIFF chunks from byte 12, after "RIFF", the file size and "WAVE". Each chunk has a
    // four-byte name and a four-byte size ahead of its body; a file without a data chunk gives an
    // empty vector.
    const std::string bytes = ScratchFolder::Read(path);
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "data") == 0) {
            // The declared size is capped at the bytes that remain, so a truncated file is not
            // read past its end. The loop condition keeps the subtraction from going below zero.
            std::vector<int16_t> samples(std::min<size_t>(size, bytes.size() - at - 8) / 2);
            std::memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 2);
            return samples;
        }
        // Chunk bodies are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    return {};
}

// Prepares four takes from one good sample, each with the cause and the start of the reason kwd
// should give. Without the shipped pack, SetUp skips and the test bodies do not run.
class KwdVerdicts : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ShippedPackPresent()) {
            GTEST_SKIP() << "the shipped pack or the demo samples are not in the repository";
        }
        const std::vector<int16_t> take = ReadSamples(Sample("verify.wav"));
        // The short take below copies the first 3200 samples, so the sample must be at least that
        // long.
        ASSERT_GT(take.size(), 16000u);
        std::vector<int16_t> clipped = take;
        for (int16_t& s : clipped) {
            // The product is an int, so it cannot wrap before the clamp. A sample of 164 becomes
            // 32800 and is held at 32767, while 163 becomes 32600 and stays below full scale.
            s = static_cast<int16_t>(std::clamp(s * 200, -32767, 32767));
        }
        // The order matters: the detect test picks the silent take by its index, 1, and enroll
        // numbers takes in this order.
        takes = {
            {"accepted", Sample("verify.wav"), "best score"},
            {"silent", scratch.WriteWav("silent.wav", std::vector<int16_t>(32000, 0)), "unusable: silent"},
            {"too short", scratch.WriteWav("short.wav", std::vector<int16_t>(take.begin(), take.begin() + 3200)),
             "unusable: too short (0.20 s"},
            {"clipped", scratch.WriteWav("clipped.wav", clipped), "unusable: clipped ("},
        };
    }

    // Runs kwd with --json added to a copy of the arguments, so the caller's list can be used
    // again, and parses only the last line of output.
    json Json(const std::vector<std::string>& arguments, int expectedExit) {
        std::vector<std::string> withJson = arguments;
        withJson.push_back("--json");
        const KwdRun run = RunKwd(withJson, scratch.Path(""));
        EXPECT_EQ(run.exitCode, expectedExit) << run.err;
        // The search starts before the final newline, which would otherwise be found first. For
        // "a\n{}\n", five characters long, it starts at 3, finds the newline at 1 and parses from
        // 2.
        const size_t last = run.out.find_last_of('\n', run.out.size() >= 2 ? run.out.size() - 2 : 0);
        return json::parse(last == std::string::npos ? run.out : run.out.substr(last + 1));
    }

    // The cause must equal the JSON field exactly, whereas reasonStart is only searched for, since
    // scores and measurements follow it.
    struct Take {
        std::string cause;
        std::string file;
        std::string reasonStart;
    };
    ScratchFolder scratch;
    std::vector<Take> takes;
};

TEST_F(KwdVerdicts, VerifyAndEnrollGiveEachTakeTheSameVerdictAndReason) {
    // Keeps verify's JSON verdicts in take order, so that enroll's can be compared with them index
    // by index.
    json verdicts = json::array();
    std::vector<std::string> enroll = {"enroll", "--model", scratch.Path("me.kwov")};
    for (const Take& take : takes) {
        SCOPED_TRACE(take.cause);
        const bool accepted = take.cause == "accepted";
        const KwdRun text = RunKwd({"verify", take.file});
        // Exit code 1 means the take was judged and not accepted, which is a result and not a
        // failure to run.
        EXPECT_EQ(text.exitCode, accepted ? 0 : 1) << text.err;
        EXPECT_NE(text.out.find(take.reasonStart), std::string::npos) << text.out;
        const json verified = Json({"verify", take.file}, accepted ? 0 : 1);
        EXPECT_EQ(verified["accepted"], accepted);
        EXPECT_EQ(verified["cause"], take.cause);
        EXPECT_NE(verified["reason"].get<std::string>().find(take.reasonStart), std::string::npos);
        verdicts.push_back(verified);
        enroll.push_back(take.file);
    }
    // The same takes enrolled: each is judged as verify judged it, and one good take of four is too few.
    const KwdRun text = RunKwd(enroll, scratch.Path(""));
    EXPECT_EQ(text.exitCode, 1);
    for (size_t i = 0; i < takes.size(); ++i) {
        // Takes are numbered from 1 in kwd's messages, so takes[0] is "take 1".
        const std::string line = "kwd: take " + std::to_string(i + 1) + " (" + takes[i].file + ") " +
                                 (takes[i].cause == "accepted" ? "accepted: " : "left out: ") + takes[i].reasonStart;
        EXPECT_NE(text.err.find(line), std::string::npos) << line << "\n" << text.err;
    }
    EXPECT_NE(text.err.find("enrolment refused: 1 of 4 take(s) accepted, 3 needed (--min-takes)"), std::string::npos)
        << text.err;
    // The same enrolment again with --json. The refusal must exit with 1 here too, and carry a
    // verdict for each take, including the accepted one.
    const json enrolled = Json(enroll, 1);
    EXPECT_EQ(enrolled["enrolled"], false);
    // Fatal on a mismatch, because the loop below indexes both lists by the same i.
    ASSERT_EQ(enrolled["verdicts"].size(), takes.size());
    for (size_t i = 0; i < takes.size(); ++i) {
        // Whole reasons are compared here, not just their starts, so the figures inside them must
        // agree between the two commands as well.
        EXPECT_EQ(enrolled["verdicts"][i]["cause"], verdicts[i]["cause"]);
        EXPECT_EQ(enrolled["verdicts"][i]["reason"], verdicts[i]["reason"]);
    }
}

// A language whose quality limit no recording reaches: the phrase is heard, and the reason names
// the quality and its limit rather than the score.
TEST_F(KwdVerdicts, QualityBelowTheLimitIsTheReasonWhenItDecides) {
    // The configuration points at the shipped en-US pack and sets its quality limit to 121, so the
    // otherwise accepted sample fails on quality alone.
    const std::string packs = RepoPath("packs");
    const std::string config = scratch.Write(
        "strict.xml",
        "<?xml version=\"1.0\"?>\n<KeywordDetectorConfiguration directory=\"" + packs + "\" constraints=\"" + packs +
            "/en-US/en-US-constraints.txt\">\n"
            "  <language id=\"1033\" qualityThreshold=\"121\">\n"
            "    <keyphraseModel>en-US/en-US-keyphrase.bin</keyphraseModel>\n"
            "    <acousticModel>en-US/en-US-acoustic.bin</acousticModel>\n"
            "    <znormPopulation>en-US/en-US-znorm.bin</znormPopulation>\n"
            "    <fwBlob>en-US/en-US-fwblob.bin</fwBlob>\n"
            "    <preDefinedKpdSensitivity>en-US/en-US-predefined-threshold.txt</preDefinedKpdSensitivity>\n"
            "    <userDefinedKpdSensitivity>en-US/en-US-user-threshold.txt</userDefinedKpdSensitivity>\n"
            "  </language>\n</KeywordDetectorConfiguration>\n");
    const json verified = Json({"verify", "--config", config, Sample("verify.wav")}, 1);
    EXPECT_EQ(verified["cause"], "quality");
    EXPECT_EQ(verified["qualityLimit"], 121);
    EXPECT_LT(verified["quality"].get<int>(), 121);
    // The score has to pass its threshold, or the low score could be the cause and the test would
    // not show quality deciding.
    EXPECT_GT(verified["bestScore"].get<double>(), verified["threshold"].get<double>());
    const KwdRun text = RunKwd({"verify", "--config", config, Sample("verify.wav")}, scratch.Path(""));
    // The quality figure is taken from the JSON run, so the text must state the same number
    // without the test fixing its value.
    EXPECT_NE(
        text.out.find("recording quality " + std::to_string(verified["quality"].get<int>()) + " below the limit 121"),
        std::string::npos)
        << text.out;
}

TEST_F(KwdVerdicts, DetectSaysHowCloseAnInputWithoutDetectionsCame) {
    // takes[1] is the silent take, which gives detect nothing to find: exit code 1, with the best
    // score still reported.
    const KwdRun text = RunKwd({"detect", takes[1].file}, scratch.Path(""));
    EXPECT_EQ(text.exitCode, 1) << text.err;
    EXPECT_NE(text.out.find("No detections (best score "), std::string::npos) << text.out;
    const json none = Json({"detect", takes[1].file}, 1);
    EXPECT_EQ(none["files"][0]["reason"], "best score never above the threshold");
    // Each input has its own best score under "files", while the threshold stands once at the top
    // of the document.
    EXPECT_LT(none["files"][0]["bestScore"].get<double>(), none["threshold"].get<double>());
    // The opposite case: with the good sample the exit code is 0, the best score lies above the
    // threshold and at least one detection is listed.
    const json hit = Json({"detect", Sample("verify.wav")}, 0);
    EXPECT_GT(hit["files"][0]["bestScore"].get<double>(), hit["threshold"].get<double>());
    ASSERT_FALSE(hit["detections"].empty());
}

}  // namespace
