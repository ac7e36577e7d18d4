// Every kwd subcommand's main path on the shipped pack and demo samples, read through --json.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "end_to_end/KwdRunner.h"
#include "end_to_end/KwdTestFiles.h"

namespace {

using nlohmann::json;

// Joins the name to the en-US sample folder of the repository. The German tests build their own
// path, so a test that mixes this with a de-DE pack would feed it the wrong language.
std::string Sample(const std::string& name) { return RepoPath("tools/samples/en-US/" + name); }

// Where the phrase ends in the sample stream, one number a line after comments.
std::vector<double> PhraseEnds() {
    // The result is in file order, and callers pair it with detections by index, so stream.txt
    // must list the phrases in the order they are spoken. A file that cannot be opened gives an
    // empty list, not an error.
    std::vector<double> ends;
    std::ifstream file(Sample("stream.txt"));
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line[0] != '#') {
            // std::stod reads the number at the start of the line and ignores what follows it. A
            // line that is neither empty nor a comment and does not start with a number throws,
            // which gtest reports as a failure.
            ends.push_back(std::stod(line));
        }
    }
    return ends;
}

// Runs the kwd program as a user would and judges it by exit code, printed text, JSON and the
// files it leaves. gtest builds a new fixture for each test, so the scratch folder is not shared
// through this member, and a model must be enrolled again in each test that needs one. The tests
// rely on the exit codes: 0 for success, 1 for a negative answer such as no detection or a refused
// enrolment, 2 for a --lang that contradicts the model, 3 for input that cannot be used or output
// that cannot be written.
class KwdOnShippedPack : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ShippedPackPresent()) {
            // A skip in SetUp also keeps the test body from running, so the bodies need no check
            // of their own for the pack.
            GTEST_SKIP() << "the shipped pack or the demo samples are not in the repository";
        }
    }

    // Runs kwd with --json added and returns the last document it printed. A wrong exit code is
    // recorded without stopping, so the parse still runs; output that is not JSON then throws and
    // fails the test as well. Tests that need the lines before the summary call RunKwd themselves.
    json RunJson(const std::vector<std::string>& arguments, int expectedExit = 0) {
        std::vector<std::string> withJson = arguments;
        withJson.push_back("--json");
        const KwdRun run = RunKwd(withJson, scratch.Path(""));
        // The search starts one character before the final newline, so that newline is not taken
        // for the separator. For "A\nB\n" the size is 4, the search starts at index 2 and finds
        // index 1, and substr(2) is "B\n". With a single line nothing is found and the whole
        // output is parsed.
        EXPECT_EQ(run.exitCode, expectedExit) << run.err;
        // Streams print a line per detection as it happens; the summary is the last line.
        const size_t last = run.out.find_last_of('\n', run.out.size() >= 2 ? run.out.size() - 2 : 0);
        return json::parse(last == std::string::npos ? run.out : run.out.substr(last + 1));
    }

    // Trains a user model from the three sample takes into the scratch folder.
    std::string Enroll() {
        // The path is the same on each call within a test, so a second call trains over the first
        // model. The path is returned even if the check below fails, and the caller's own checks
        // then fail too.
        const std::string model = scratch.Path("me.kwov");
        const json enrolled =
            RunJson({"enroll", "--model", model, Sample("enrol-1.wav"), Sample("enrol-2.wav"), Sample("enrol-3.wav")});
        EXPECT_EQ(enrolled["result"], "S_OK (0x00000000)");
        return model;
    }

    // Both phrases found, each once, and nothing else.
    static void ExpectThePhrasesOnly(const json& detections, bool userMatched) {
        const std::vector<double> ends = PhraseEnds();
        // The sizes must agree before the loop indexes both lists. A failed ASSERT leaves only
        // this helper, and the calling test goes on, which is why the tests call it last.
        ASSERT_EQ(detections.size(), ends.size()) << detections.dump();
        for (size_t i = 0; i < ends.size(); ++i) {
            const json& detection = detections[i];
            // The end may be off by up to a second: for a phrase ending at 7.90, anything from
            // 6.90 to 8.90 passes. The start is bound to the detection's own end, less than two
            // seconds before it, because stream.txt holds no starts.
            EXPECT_NEAR(detection["end"].get<double>(), ends[i], 1.0) << detection.dump();
            EXPECT_LT(detection["start"].get<double>(), detection["end"].get<double>());
            EXPECT_GT(detection["start"].get<double>(), detection["end"].get<double>() - 2.0);
            EXPECT_EQ(detection["keyword"], 1);
            EXPECT_EQ(detection["language"], 1033);
            EXPECT_EQ(detection["userMatched"], userMatched);
            EXPECT_GT(detection["score"].get<double>(), 0.0);
        }
    }

    ScratchFolder scratch;
};

TEST_F(KwdOnShippedPack, CapabilitiesOfTheShippedPack) {
    const json offered = RunJson({"capabilities"});
    EXPECT_EQ(offered["supportsUserModels"], true);
    EXPECT_EQ(offered["keywords"], json::array({1}));
    // The default configuration names every shipped language.
    EXPECT_EQ(offered["languages"], json::array({1031, 1033}));
    EXPECT_EQ(offered["audio"]["samplesPerSecond"], 16000);
}

TEST_F(KwdOnShippedPack, VerifiesTheVerificationTakeAndNotSilence) {
    const json verified = RunJson({"verify", Sample("verify.wav")});
    EXPECT_EQ(verified["detected"], true);
    EXPECT_EQ(verified["result"], "S_OK (0x00000000)");

    // 32000 samples at 16000 a second are two seconds of digital silence. The same take serves the
    // later tests as input that can be read but holds no phrase.
    const std::string silence = scratch.WriteWav("silence.wav", std::vector<int16_t>(32000, 0));
    const json rejected = RunJson({"verify", silence}, 1);
    EXPECT_EQ(rejected["detected"], false);
    EXPECT_EQ(rejected["result"], "E_FAIL (0x80004005)");
}

TEST_F(KwdOnShippedPack, EnrollmentStoresExactlyTheArmedModel) {
    const std::string model = Enroll();
    const std::string stored = ScratchFolder::Read(model);
    ASSERT_GE(stored.size(), 4u);
    EXPECT_EQ(stored.substr(0, 4), "KWOV");
    // kwd verifies every take before it enrols, which gives the engine the keyphrase model's
    // second stage that the pack's population names: the user model carries it.
    EXPECT_NE(stored.find("SEMB"), std::string::npos);
    EXPECT_NE(stored.find("SSTG"), std::string::npos);

    // Arming with --out writes the block to a file, so the test can compare what was armed with
    // what enrolment stored. The block is a 44-byte header followed by the model: a model of 10000
    // bytes would give a block of 10044.
    const std::string blockFile = scratch.Path("armed.bin");
    const json armed = RunJson({"arm", "--model", model, "--out", blockFile});
    EXPECT_EQ(armed["model"], "user");
    EXPECT_EQ(armed["modelBytes"], stored.size());
    EXPECT_EQ(armed["blockBytes"], stored.size() + 44);
    EXPECT_EQ(armed["detectorArmed"], true);
    const std::string block = ScratchFolder::Read(blockFile);
    // This has to stop the test on a mismatch, because substr(44) throws when the block is shorter
    // than 44 bytes.
    ASSERT_EQ(block.size(), stored.size() + 44);
    EXPECT_EQ(block.substr(44), stored) << "the block carries the model file byte for byte";
    // The length is passed explicitly because the second byte is zero; without it the string would
    // end after the first byte. Offset 20 lies inside the header, so the model's content does not
    // affect this check.
    EXPECT_EQ(block.substr(20, 4), std::string("\x01\x00\x55\xAA", 4));
}

TEST_F(KwdOnShippedPack, ArmsWithThePredefinedModelWithoutAModelFile) {
    const json armed = RunJson({"arm"});
    EXPECT_EQ(armed["model"], "predefined");
    EXPECT_EQ(armed["detectorArmed"], true);
    EXPECT_GT(armed["modelBytes"].get<int>(), 0);
}

TEST_F(KwdOnShippedPack, DetectsBothPhrasesWithThePredefinedModel) {
    const json detected = RunJson({"detect", Sample("stream.wav")});
    EXPECT_EQ(detected["model"], "predefined");
    ExpectThePhrasesOnly(detected["detections"], false);
}

TEST_F(KwdOnShippedPack, DetectsBothPhrasesWithTheUserModel) {
    const std::string model = Enroll();
    const json detected = RunJson({"detect", "--model", model, Sample("stream.wav")});
    EXPECT_EQ(detected["model"], "user");
    ExpectThePhrasesOnly(detected["detections"], true);
}

TEST_F(KwdOnShippedPack, SilentTakesAreRefusedAndTheOldModelKept) {
    const std::string model = Enroll();
    // The bytes are read before the refused run and compared after it, so even a rewrite that
    // leaves a model of the same size would be noticed.
    const std::string before = ScratchFolder::Read(model);
    const std::string silence = scratch.WriteWav("silence.wav", std::vector<int16_t>(32000, 0));
    const KwdRun run = RunKwd({"enroll", "--model", model, silence, silence, silence});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("enrolment refused: 0 of 3 take(s)"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("is unchanged"), std::string::npos) << run.err;
    EXPECT_EQ(ScratchFolder::Read(model), before);
}

TEST_F(KwdOnShippedPack, OneBadTakeIsLeftOutAndTheCountIsTheCountTrained) {
    const std::string silence = scratch.WriteWav("silence.wav", std::vector<int16_t>(32000, 0));
    // Two of the three takes are usable, which meets the lowered minimum of 2. The same takes
    // without --min-takes are refused below, so the default asks for more than two; Enroll passes
    // with three. The second run names another model file, so it does not touch the first.
    const json enrolled = RunJson({"enroll", "--min-takes", "2", "--model", scratch.Path("two.kwov"),
                                   Sample("enrol-1.wav"), Sample("enrol-2.wav"), silence});
    EXPECT_EQ(enrolled["takes"], 2);
    EXPECT_EQ(enrolled["leftOut"], json::array({silence}));
    const KwdRun refused = RunKwd(
        {"enroll", "--model", scratch.Path("three.kwov"), Sample("enrol-1.wav"), Sample("enrol-2.wav"), silence});
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
}

TEST_F(KwdOnShippedPack, VerifyGivesTheBestScoreAndTheThresholdAndNotDetectedIsAPlainAnswer) {
    const KwdRun run = RunKwd({"verify", Sample("verify.wav")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Key phrase detected in"), std::string::npos) << run.out;
    // The threshold is matched as text, so the helper has to return it written exactly as kwd
    // prints it.
    EXPECT_NE(run.out.find("threshold " + ShippedPredefinedThreshold()), std::string::npos) << run.out;
    const json scored = RunJson({"verify", Sample("verify.wav")});
    EXPECT_GT(scored["bestScore"].get<double>(), scored["threshold"].get<double>());

    const std::string silence = scratch.WriteWav("silence.wav", std::vector<int16_t>(32000, 0));
    const KwdRun rejected = RunKwd({"verify", silence});
    EXPECT_EQ(rejected.exitCode, 1);
    // A miss is an answer, not an error: it goes to standard output and leaves standard error
    // empty. The E_FAIL code belongs to the JSON form and must not show up in the plain text.
    EXPECT_TRUE(rejected.err.empty()) << rejected.err;
    EXPECT_EQ(rejected.out.find("E_FAIL"), std::string::npos) << rejected.out;
    EXPECT_NE(rejected.out.find("Key phrase not detected in"), std::string::npos) << rejected.out;
}

TEST_F(KwdOnShippedPack, ThresholdOverridesTheBlocksAndHitsCarryTheScoreThatFired) {
    const json plain = RunJson({"detect", Sample("stream.wav")});
    // A point below the pack's own threshold: the stream's phrases stand far above both.
    const double shipped = std::stod(ShippedPredefinedThreshold()), below = shipped - 1.0;
    // std::to_string writes six decimals, so a shipped threshold of 4.25 would go in as
    // "3.250000". The exact comparison below holds as long as the shipped value has no more than
    // six decimals.
    const json lowered = RunJson({"detect", "--threshold", std::to_string(below), Sample("stream.wav")});
    EXPECT_DOUBLE_EQ(lowered["threshold"].get<double>(), below);
    ASSERT_EQ(plain["detections"].size(), lowered["detections"].size());
    for (size_t i = 0; i < plain["detections"].size(); ++i) {
        // A hit fires the frame its score passes the threshold: a lower one is passed no later.
        EXPECT_GT(lowered["detections"][i]["score"].get<double>(), below) << lowered.dump();
        EXPECT_GT(plain["detections"][i]["score"].get<double>(), shipped) << plain.dump();
        EXPECT_LE(lowered["detections"][i]["end"].get<double>(), plain["detections"][i]["end"].get<double>());
        EXPECT_DOUBLE_EQ(lowered["detections"][i]["threshold"].get<double>(), below);
    }
    // A threshold of 100 is above what the stream reaches, so nothing fires. Detection without a
    // hit ends with exit code 1, which RunJson has to be told to expect.
    const json raised = RunJson({"detect", "--threshold", "100", Sample("stream.wav")}, 1);
    EXPECT_TRUE(raised["detections"].empty());
    const KwdRun said = RunKwd({"detect", "--threshold", "3.5", Sample("stream.wav")});
    EXPECT_NE(
        said.out.find("threshold 3.50 (--threshold; the arming block carries " + ShippedPredefinedThreshold() + ")"),
        std::string::npos)
        << said.out;
}

// A hit is printed the moment the detector fires, not once its score has died down (that was about
// a second after the phrase). The bound is a guard against that coming back; the figure itself is
// measured as docs/kwd.md says.
TEST_F(KwdOnShippedPack, TruthReportsEachHitsLatencyFromThePhrasesEnd) {
    // Uses RunKwd because RunJson would drop the lines printed for each hit, and these are what
    // the test measures.
    const KwdRun run =
        RunKwd({"detect", "--json", "--truth", Sample("stream.csv"), Sample("stream.wav")}, scratch.Path(""));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<json> hits;
    json summary;
    for (size_t at = 0; at < run.out.size();) {
        // For a last line without a newline, end is npos; substr then clips the oversized length
        // to the end of the text, and the step below moves to the end and stops the loop.
        const size_t end = run.out.find('\n', at);
        const json line = json::parse(run.out.substr(at, end - at));
        (line.contains("event") ? hits.emplace_back(line) : summary) = line;
        at = end == std::string::npos ? run.out.size() : end + 1;
    }
    ASSERT_EQ(hits.size(), PhraseEnds().size()) << run.out;
    for (size_t i = 0; i < hits.size(); ++i) {
        EXPECT_TRUE(hits[i]["phraseFound"].get<bool>());
        EXPECT_DOUBLE_EQ(hits[i]["phraseEnd"].get<double>(), PhraseEnds()[i]);
        const double latency = hits[i]["latency"].get<double>();
        // Latency is the time of the report minus the true end of the phrase, not the detector's
        // own idea of the end. The small tolerance only absorbs rounding.
        EXPECT_NEAR(latency, hits[i]["reportedAt"].get<double>() - PhraseEnds()[i], 1e-9);
        EXPECT_LT(latency, 0.5) << hits[i].dump();
        // Had no sooner than the block's end: the frame that fired.
        EXPECT_GE(hits[i]["reportedAt"].get<double>(), hits[i]["end"].get<double>() - 1e-9);
    }
    EXPECT_LT(summary["truth"]["latencyMedian"].get<double>(), 0.5) << summary.dump();
    EXPECT_LE(summary["truth"]["latencyMedian"].get<double>(), summary["truth"]["latency95"].get<double>());
    const KwdRun table = RunKwd({"detect", "--truth", Sample("stream.csv"), Sample("stream.wav")}, scratch.Path(""));
    EXPECT_NE(table.out.find("latency (ms)"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("Latency from the phrase's end to the hit: median "), std::string::npos) << table.out;
}

// --realtime hands the input on at a microphone's pace: two seconds of audio take two seconds.
TEST_F(KwdOnShippedPack, RealtimeReadsNoFasterThanAMicrophone) {
    const std::string quiet = scratch.WriteWav("quiet.wav", std::vector<int16_t>(32000, 0));
    // A steady clock is not moved by adjustments to the system time. The measured span includes
    // starting the process, so it can only add to the two seconds of audio, and there is no upper
    // bound because a busy machine may take longer.
    const auto start = std::chrono::steady_clock::now();
    const json paced = RunJson({"detect", "--realtime", quiet}, 1);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(took, 2.0);
    EXPECT_DOUBLE_EQ(paced["seconds"].get<double>(), 2.0);
}

// A model enrolled for a language is armed for it without --lang again; a --lang that disagrees is
// refused; a one-language pack speaks its language without --lang.
TEST_F(KwdOnShippedPack, TheLanguageFollowsTheModelAndThePack) {
    const auto german = [](const std::string& name) { return RepoPath("tools/samples/de-DE/" + name); };
    const std::string model = scratch.Path("de.kwov");
    const json enrolled = RunJson({"enroll", "--lang", "de-DE", "--model", model, german("enrol-1.wav"),
                                   german("enrol-2.wav"), german("enrol-3.wav")});
    EXPECT_EQ(enrolled["language"], 1031);
    // Enrolment records the language in a second file beside the model, named after it with .lang
    // added. The checks below depend on that file being there until it is removed.
    EXPECT_EQ(ScratchFolder::Read(model + ".lang"), "1031 de-DE\n");

    for (const std::string command : {"arm", "detect"}) {
        std::vector<std::string> arguments = {command, "--model", model};
        if (command == "detect") {
            arguments.push_back(german("stream.wav"));
        }
        const json armed = RunJson(arguments);
        EXPECT_EQ(armed["language"], 1031) << command << armed.dump();
        // The language value must stay the last argument, because the refused case below replaces
        // it with arguments.back(). --lang takes the number and the name alike, and the message
        // gives both whichever was typed.
        arguments.insert(arguments.end(), {"--lang", "1031"});
        EXPECT_EQ(RunJson(arguments)["language"], 1031) << command;
        arguments.back() = "en-US";
        const KwdRun refused = RunKwd(arguments);
        EXPECT_EQ(refused.exitCode, 2) << command;
        EXPECT_EQ(refused.err, "kwd: --lang 1033 (en-US) disagrees with " + model +
                                   ", which was enrolled for 1031 (de-DE) (" + model + ".lang); leave --lang out\n")
            << command;
    }
    // A model without the file beside it (another host's) keeps the default, as before.
    std::filesystem::remove(model + ".lang");
    // With the record gone, 1031 can only come from --lang, since the default configuration would
    // otherwise answer 1033.
    EXPECT_EQ(RunJson({"arm", "--model", model, "--lang", "de-DE"})["language"], 1031);

    EXPECT_EQ(RunJson({"verify", "--pack", "de-DE", german("verify.wav")})["language"], 1031);
    EXPECT_EQ(RunJson({"capabilities", "--pack", "de-DE"})["languages"], json::array({1031}));
    EXPECT_EQ(RunJson({"arm", "--pack", "de-DE"})["language"], 1031);
    // The two-language default configuration still starts in US English.
    EXPECT_EQ(RunJson({"arm"})["language"], 1033);
}

// A refused enrolment says what it left: a model that was there is unchanged, and where there was
// none, none was written (not that a file which never existed "is unchanged").
TEST_F(KwdOnShippedPack, ARefusedEnrolmentSaysWhatItLeft) {
    const std::string silence = scratch.WriteWav("silence.wav", std::vector<int16_t>(32000, 0));
    const std::string model = scratch.Path("new.kwov");
    // There is no model at this path yet. The second half of the test repeats the refusal against
    // a model that exists, because the end of the message differs between the two.
    const KwdRun fresh = RunKwd({"enroll", "--model", model, silence});
    EXPECT_EQ(fresh.exitCode, 1) << fresh.err;
    EXPECT_NE(fresh.err.find("needed (--min-takes); no model was written\n"), std::string::npos) << fresh.err;
    EXPECT_FALSE(std::filesystem::exists(model));
    const std::string kept = Enroll();
    const KwdRun again = RunKwd({"enroll", "--model", kept, silence});
    EXPECT_EQ(again.exitCode, 1) << again.err;
    EXPECT_NE(again.err.find("needed (--min-takes); " + kept + " is unchanged\n"), std::string::npos) << again.err;
}

TEST_F(KwdOnShippedPack, DemoFindsBothPhrasesAndNothingElse) {
    const json demo = RunJson({"demo"});
    // The demo enrols, verifies, arms and detects in one run. The model being "user" shows that it
    // armed what it had just enrolled and did not fall back on the predefined one.
    EXPECT_EQ(demo["verification"]["detected"], true);
    EXPECT_EQ(demo["arming"]["model"], "user");
    EXPECT_EQ(demo["phrasesFound"], PhraseEnds().size());
    EXPECT_EQ(demo["falseDetections"], 0);
    ExpectThePhrasesOnly(demo["detections"], true);
}

TEST_F(KwdOnShippedPack, DemoPrintsItsTable) {
    const KwdRun run = RunKwd({"demo"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("start (s)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("2 of 2 phrases found, 0 false detection(s)."), std::string::npos) << run.out;
}

// A pack copied somewhere with one of its files gone: the message names that file.
TEST_F(KwdOnShippedPack, APackThatCannotBeLoadedIsReportedWithTheFileThatFailed) {
    const std::filesystem::path pack = scratch.Path("broken");
    std::filesystem::copy(RepoPath("packs/en-US"), pack);
    // The folder is called broken here, so its XML file is renamed to match.
    std::filesystem::rename(pack / "en-US.xml", pack / "broken.xml");
    for (const char* gone : {"en-US-user-threshold.txt", "en-US-constraints.txt"}) {
        // Puts back the file that the previous round removed and skips those still there, so
        // exactly one of the two is absent in each round: first the threshold file, then the
        // constraints file. The copy after the loop does the same before the predefined model is
        // removed.
        std::filesystem::copy(RepoPath("packs/en-US"), pack,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
        std::filesystem::remove(pack / gone);
        const KwdRun run = RunKwd({"capabilities", "--pack", pack.string()}, scratch.Path(""));
        EXPECT_EQ(run.exitCode, 3) << gone;
        EXPECT_NE(run.err.find("could not be loaded"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(std::string("cannot read ") + gone), std::string::npos) << run.err;
    }
    std::filesystem::copy(RepoPath("packs/en-US"), pack,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
    std::filesystem::remove(pack / "en-US-fwblob.bin");
    // The predefined model is checked through arm, the command that needs its contents when no
    // --model is given.
    const KwdRun arm = RunKwd({"arm", "--pack", pack.string()}, scratch.Path(""));
    EXPECT_EQ(arm.exitCode, 3) << arm.err;
    EXPECT_NE(arm.err.find("en-US-fwblob.bin, which cannot be read"), std::string::npos) << arm.err;
}

// What a power loss during a pack update can leave: a file of the right length, all zeros. The
// adapter answers verification as it answers a miss (E_FAIL after "Key-phrase detected: FALSE."),
// but kwd reads the adapter's lines and says which file of the pack is damaged, never that the
// take lacks the phrase.
TEST_F(KwdOnShippedPack, ADamagedPackIsNamedAndNeverReportedAsAMiss) {
    // Each case ties a pack file to the words kwd uses for it and to the commands that must notice
    // the damage. detect, listen and arm run without --model, so they depend on the predefined
    // model.
    struct Case {
        const char* file;
        const char* role;
        std::vector<std::string> commands;
    };
    const Case cases[] = {
        {"en-US-acoustic.bin", "acoustic model", {"verify", "enroll"}},
        {"en-US-znorm.bin", "ZNorm population", {"verify", "enroll"}},
        {"en-US-keyphrase.bin", "keyphrase model", {"verify", "enroll"}},
        {"en-US-fwblob.bin", "predefined model", {"detect", "listen", "arm"}},
    };
    const std::filesystem::path pack = scratch.Path("en-US");
    for (const Case& damaged : cases) {
        // The folder is emptied first because the damaged file still exists: a copy that skips
        // existing files would leave it zeroed, and two files would be damaged in the next case.
        std::filesystem::remove_all(pack);
        std::filesystem::copy(RepoPath("packs/en-US"), pack);
        const std::filesystem::path file = pack / damaged.file;
        // The length has to be read before the file is opened, since opening with trunc sets it to
        // zero. The temporary stream closes at the end of its statement, so the zeros are on disk
        // before kwd starts.
        const uintmax_t length = std::filesystem::file_size(file);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(length, '\0');
        for (const std::string& command : damaged.commands) {
            std::vector<std::string> arguments = {command, "--pack", pack.string()};
            if (command == "verify") {
                arguments.push_back(Sample("verify.wav"));
            } else if (command == "enroll") {
                arguments.insert(arguments.end(), {"--model", scratch.Path("me.kwov"), Sample("enrol-1.wav"),
                                                   Sample("enrol-2.wav"), Sample("enrol-3.wav")});
            } else if (command == "detect") {
                arguments.push_back(Sample("stream.wav"));
            } else if (command == "listen") {
                arguments.insert(arguments.end(), {"--seconds", "1"});
            }
            const KwdRun run = RunKwd(arguments, scratch.Path(""));
            const std::string said = command + " with a zero-filled " + damaged.file + ": " + run.err;
            EXPECT_EQ(run.exitCode, 3) << said;
            EXPECT_NE(
                run.err.find(std::string("kwd: the pack's ") + damaged.role + " " + file.string() + " is damaged"),
                std::string::npos)
                << said;
            EXPECT_EQ(run.err.find("does not contain"), std::string::npos) << said;
            EXPECT_EQ(run.out.find("not detected"), std::string::npos) << run.out;
            // No command here may leave a model behind. The path is the one Enroll writes to, so
            // calling Enroll in this test would break the check.
            EXPECT_FALSE(std::filesystem::exists(scratch.Path("me.kwov"))) << said;
        }
    }
}

// The same through --json: the failure is the document, with the exit code of bad input.
TEST_F(KwdOnShippedPack, ADamagedPackInJsonIsAnErrorDocument) {
    const std::filesystem::path pack = scratch.Path("en-US");
    std::filesystem::copy(RepoPath("packs/en-US"), pack);
    const std::filesystem::path file = pack / "en-US-znorm.bin";
    const uintmax_t length = std::filesystem::file_size(file);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(length, '\0');
    const KwdRun run = RunKwd({"verify", "--json", "--pack", pack.string(), Sample("verify.wav")}, scratch.Path(""));
    EXPECT_EQ(run.exitCode, 3) << run.err;
    const json document = json::parse(run.out);
    EXPECT_EQ(document["exitCode"], 3);
    EXPECT_NE(document["error"].get<std::string>().find(file.string() + " is damaged"), std::string::npos) << run.out;
    // The key must be absent, not merely false, or a reader that looks only at "detected" would
    // take a damaged pack for a miss.
    EXPECT_FALSE(document.contains("detected"));
}

// Output that cannot be written (a full disk, /dev/full) is a failure: one line saying what
// could not be written, exit 3, never exit 0 with the output lost.
TEST_F(KwdOnShippedPack, OutputThatCannotBeWrittenEndsTheRunWithOneLine) {
    // The cases fail in two ways: /dev/full refuses every write with "No space left on device" and
    // needs no size limit, while a limit on file size cuts an ordinary file off partway with "File
    // too large". Cases about a named output file send standard output to /dev/null, so only that
    // file can fail.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string standardOutput;
        uint64_t fileSizeLimit;
        std::string line;  // kwd's one line, from its start
    };
    const std::string scores = scratch.Path("scores.csv");
    // This local hides the json type alias for the rest of the test, so JSON cannot be parsed here
    // under the short name.
    const std::string json = scratch.Path("out.json");
    const std::string block = scratch.Path("armed.bin");
    const std::string full = "/dev/full";
    const Case cases[] = {
        {"CapabilitiesToDevFull", {"capabilities"}, full, 0, "cannot write standard output: No space left on device"},
        {"VerifyJsonToDevFull",
         {"verify", "--json", Sample("verify.wav")},
         full,
         0,
         "cannot write standard output: No space left on device"},
        {"DetectTableToDevFull",
         {"detect", Sample("stream.wav")},
         full,
         0,
         "cannot write standard output: No space left on device"},
        {"DetectJsonOnAFullDisk",
         {"detect", "--json", Sample("stream.wav")},
         json,
         512,
         "cannot write standard output: File too large"},
        {"ScoresOnAFullDisk",
         {"detect", "--scores", scores, Sample("stream.wav")},
         "/dev/null",
         8192,
         "cannot write the scores file " + scores + ": File too large"},
        {"ScoresToDevFull",
         {"detect", "--scores", full, Sample("stream.wav")},
         "/dev/null",
         0,
         "cannot write the scores file /dev/full: No space left on device"},
        {"ArmingBlockOnAFullDisk",
         {"arm", "--out", block},
         "/dev/null",
         4096,
         "cannot write " + block + ": File too large"},
    };
    for (const Case& c : cases) {
        const KwdRun run = RunKwdWithOutput(c.arguments, c.standardOutput, c.fileSizeLimit);
        EXPECT_EQ(run.exitCode, 3) << c.name << ": " << run.err;
        // Compares the whole of standard error, so any extra line from kwd or a library fails the
        // case.
        EXPECT_EQ(run.err, "kwd: " + c.line + "\n") << c.name;
    }
    // A block cut off partway must not remain under its final name, nor any temporary file in the
    // scratch folder.
    EXPECT_FALSE(std::filesystem::exists(block));
    for (const std::string& name : scratch.Names()) {
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
}

// --truth decides the exit code: 0 only when every phrase was found and nothing else fired.
TEST_F(KwdOnShippedPack, TruthSaysWhatWasFoundMissedAndFalselyDetectedInItsExitCode) {
    // The stream gives two hits, so found plus falseAlarms is 2 in each case, and found plus
    // missed is the number of truth rows. The added row 2.0 to 2.5 matches no hit and counts as
    // missed; with only 7.00 to 7.90 listed, the other hit becomes a false alarm. Appending a row
    // works only if stream.csv ends with a newline.
    const struct {
        const char* name;
        std::string truth;
        int exitCode;
        int found, missed, falseAlarms;
    } cases[] = {
        {"Shipped", ScratchFolder::Read(Sample("stream.csv")), 0, 2, 0, 0},
        {"APhraseMore", ScratchFolder::Read(Sample("stream.csv")) + "2.0,2.5\n", 1, 2, 1, 0},
        {"APhraseLess", "start,end\n7.00,7.90\n", 1, 1, 0, 1},
        {"NoPhrases", "start,end\n", 1, 0, 0, 2},
    };
    for (const auto& c : cases) {
        const std::string truth = scratch.Write("truth.csv", c.truth);
        const json judged = RunJson({"detect", "--truth", truth, Sample("stream.wav")}, c.exitCode);
        EXPECT_EQ(judged["truth"]["found"], c.found) << c.name;
        EXPECT_EQ(judged["truth"]["missed"], c.missed) << c.name;
        EXPECT_EQ(judged["truth"]["falseAlarms"], c.falseAlarms) << c.name;
    }
    const KwdRun bad = RunKwd({"detect", "--truth", scratch.Write("bad.csv", "1,2\nx\n"), Sample("stream.wav")});
    EXPECT_EQ(bad.exitCode, 3) << bad.err;
    EXPECT_NE(bad.err.find("bad.csv:2: expected start,end or file,start,end in seconds"), std::string::npos) << bad.err;
}

TEST_F(KwdOnShippedPack, DemoInGermanUsesTheGermanSamples) {
    if (!std::filesystem::exists(RepoPath("tools/samples/de-DE/stream.wav"))) {
        GTEST_SKIP() << "no German samples";
    }
    // PhraseEnds reads the en-US list, so it cannot give the count for the German stream. The test
    // therefore asks only for at least one phrase and no false detection.
    const json demo = RunJson({"demo", "--lang", "de-DE"});
    EXPECT_EQ(demo["language"], 1031);
    EXPECT_EQ(demo["falseDetections"], 0);
    EXPECT_GT(demo["phrasesFound"].get<int>(), 0);
}

}  // namespace
