// kwd's answers to usage errors and bad input: one line on standard error that says what is
// wrong, and the exit code of its kind. None of these needs the shipped pack.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "end_to_end/KwdRunner.h"
#include "end_to_end/KwdTestFiles.h"
#include "support/ConfigurationFolder.h"

namespace {

// Exit codes as kwd --help lists them.
constexpr int kUsage = 2;
// Covers faults in what the arguments point at: files that are absent, unreadable as their kind,
// or damaged. Arguments that are wrong in themselves give kUsage.
constexpr int kBadInput = 3;
constexpr int kAdapterFailure = 4;

// The 12 bytes a user model file begins with: magic, version 1, a declared size of 64 bytes.
std::string ModelHeader() { return std::string("KWOV\x01\0\0\0\x40\0\0\0", 12); }

// A configuration the adapter loads (its model files are not engine images).
class KwdFiles : public ::testing::Test {
public:
    // GoogleTest constructs the fixture anew for each test, so every run of kwd gets its own
    // configuration and take. The language has to be added before WriteConfiguration, or the
    // written configuration would lack it.
    KwdFiles() {
        configuration.AddLanguage(ConfigurationFolder::Language{});
        configuration.WriteConfiguration();
        speech = scratch.WriteWav("take.wav", Tone(16000));
    }

    // Makes a sine wave to serve as an ordinary recording without the key phrase's sound. It is
    // static because it needs nothing from the fixture, and a count of 0 gives an empty vector.
    static std::vector<int16_t> Tone(size_t count) {
        std::vector<int16_t> samples(count);
        for (size_t i = 0; i < count; ++i) {
            // The phase advances 0.1 radian a sample, so one period takes about 63 samples. The
            // peak of 8000 stays well inside int16_t, and the cast drops the fraction: sample 16
            // is 8000 * sin(1.6), about 7996.6, and is stored as 7996.
            samples[i] = static_cast<int16_t>(8000.0 * std::sin(static_cast<double>(i) * 0.1));
        }
        return samples;
    }

    std::string Config() const { return configuration.ConfigurationPath(); }

    ConfigurationFolder configuration;
    ScratchFolder scratch;
    // Path of the tone's WAV file. Tests pass it to kwd as a take, and one also passes it as the
    // model file to see that kwd leaves it alone.
    std::string speech;
};

// One row of the table below: how to call kwd, and the exit code and message it must answer with.
// The arguments are a function and not a list because GoogleTest builds the table before any
// fixture exists, when there are no paths to put into it yet.
struct BadInputCase {
    // Also the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits or underscores; GoogleTest rejects other names when it registers the tests.
    const char* name;
    // Builds the arguments from the fixture's files.
    std::function<std::vector<std::string>(KwdFiles&, ScratchFolder&, const std::string& config)> arguments;
    int exitCode;
    // Matched as a substring, so a row can leave out the folder in front of a file name or the
    // hint at the end of the line.
    const char* message;  // expected within kwd's one line
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stay in the
// same namespace as BadInputCase. Without it a failing case would be shown as the raw bytes of the
// struct instead of its name.
void PrintTo(const BadInputCase& badInput, std::ostream* out) { *out << badInput.name; }

// The lines kwd itself wrote.
std::vector<std::string> KwdLines(const std::string& text) {
    // Splits the text at line ends and keeps the lines that start with kwd's prefix. For "engine
    // note\nkwd: no such model file\n" the result is the one line "kwd: no such model file",
    // without its line end. Empty text gives an empty list, and a last line without a line end
    // still counts.
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        // Searching backwards from position 0 can match only at the start, so a line that merely
        // mentions "kwd: " further along is not counted.
        if (line.rfind("kwd: ", 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Takes the test class and its files from KwdFiles and adds only GetParam, so the plain TEST_F
// tests below can use the same fixture without a parameter.
class KwdBadInput : public KwdFiles, public ::testing::WithParamInterface<BadInputCase> {};

// Runs one row: its function makes the arguments, RunKwd runs kwd with them, and the exit code,
// the message and the shape of both output streams are checked. The checks are EXPECT and not
// ASSERT, so one run reports everything that differs.
TEST_P(KwdBadInput, OneLineSaysWhatIsWrongWithItsExitCode) {
    // Many rows write their input files inside this call, so it must come before RunKwd. The
    // scratch folder passed here is the fixture's own, the one that also holds the take.
    const std::vector<std::string> arguments = GetParam().arguments(*this, scratch, Config());
    const KwdRun run = RunKwd(arguments);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    // The engine may print its own diagnostics first; kwd's answer is one line, the last.
    EXPECT_EQ(KwdLines(run.err).size(), 1u) << run.err;
    // The first line end after "kwd: " must be the last character, so nothing may follow kwd's
    // answer and the answer must end its line. For "kwd: x\n" the line end is at 6 and the size is
    // 7. With empty text both sides are npos and compare equal; the count above is what rejects
    // that.
    EXPECT_EQ(run.err.find('\n', run.err.find("kwd: ")), run.err.size() - 1) << run.err;
    // Standard output is for results, so a script that reads it gets nothing from a failed run.
    // With --json this differs, as a test further down shows.
    EXPECT_TRUE(run.out.empty()) << run.out;
}

using Args = std::vector<std::string>;

// Each row becomes a test of its own, named after the row. Rows that fail on the arguments alone
// mostly pass no --config; rows that must get as far as an audio or model file pass the fixture's
// configuration, so that they do not depend on any other pack. A row should have one thing wrong
// with it, otherwise the order of kwd's checks decides which message appears.
INSTANTIATE_TEST_SUITE_P(Cases, KwdBadInput,
                         ::testing::Values(BadInputCase{"UnknownSubcommand",
                                                        [](KwdFiles&, ScratchFolder&, const std::string&) {
                                                            return Args{"frobnicate"};
                                                        },
                                                        kUsage, "unknown subcommand 'frobnicate' (see kwd --help)"},
                                           BadInputCase{"MistypedSubcommand",
                                                        [](KwdFiles&, ScratchFolder&, const std::string&) {
                                                            // Two letters of "detect" are swapped, near enough
                                                            // for a suggestion. The row above is near to no
                                                            // subcommand and gets the pointer to the help
                                                            // instead.
                                                            return Args{"detetc"};
                                                        },
                                                        kUsage, "unknown subcommand 'detetc'; did you mean 'detect'?"},
                                           BadInputCase{"UnknownOption",
                                                        [](KwdFiles&, ScratchFolder&, const std::string&) {
                                                            return Args{"capabilities", "--colour"};
                                                        },
                                                        kUsage, "unknown option '--colour'"},
                                           BadInputCase{"OptionOfAnotherSubcommand",
                                                        [](KwdFiles& f, ScratchFolder&, const std::string&) {
                                                            // The option exists but belongs to other
                                                            // subcommands, so the answer must name those and not
                                                            // call it unknown. The value and the take are given
                                                            // correctly to leave this as the only mistake.
                                                            return Args{"verify", "--seconds", "5", f.speech};
                                                        },
                                                        kUsage,
                                                        "--seconds is for listen and record; verify does not take it "
                                                        "(see kwd verify --help)"},
                                           BadInputCase{
                                               "ThresholdForVerify",
                                               [](KwdFiles& f, ScratchFolder&, const std::string&) {
                                                   // The same mistake with the value joined by an
                                                   // equals sign; the row above gives it as a separate
                                                   // argument. Both spellings must lead to the same
                                                   // kind of answer.
                                                   return Args{"verify", "--threshold=3", f.speech};
                                               },
                                               kUsage,
                                               "--threshold is for detect, listen and demo; verify does not take it"},
                                           BadInputCase{"OptionWithoutValue",
                                                        [](KwdFiles&, ScratchFolder&, const std::string&) {
                                                            // The option is the last argument, so nothing is
                                                            // left to be its value.
                                                            return Args{"detect", "--model"};
                                                        },
                                                        kUsage, "--model needs a value"},
                                           BadInputCase{
                                               "LanguageNotANumber",
                                               [](KwdFiles&, ScratchFolder&, const std::string&) {
                                                   // Only whole tags are taken: "en" is the start of
                                                   // en-US but neither a tag nor a number.
                                                   return Args{"capabilities", "--lang", "en"};
                                               },
                                               kUsage,
                                               "--lang expects a language identifier (1033) or one of the tags de-DE, en-US, not 'en'"},
                                           BadInputCase{"LogLevelOutOfRange",
                                                        [](KwdFiles&, ScratchFolder&, const std::string&) {
                                                            // 6 is the first value above the range.
                                                            return Args{"capabilities", "--log-level=6"};
                                                        },
                                                        kUsage, "--log-level expects a number from 0 to 5"},
                                           BadInputCase{
                                               "LanguageNotConfigured",
                                               [](KwdFiles&, ScratchFolder&, const std::string& config) {
                                                   // 1031 is an identifier kwd knows, as the tag in the
                                                   // message shows, but the fixture configures only
                                                   // 1033. The configuration itself is sound, so this
                                                   // counts as a usage error and not as bad input.
                                                   return Args{"capabilities", "--config", config, "--lang", "1031"};
                                               },
                                               kUsage, "language 1031 (de-DE) is not configured"},
                                           BadInputCase{"VerifyWithoutTake",
                                                        [](KwdFiles&, ScratchFolder&, const std::string&) {
                                                            return Args{"verify"};
                                                        },
                                                        kUsage, "verify needs exactly one recording"},
                                           BadInputCase{"EnrollWithoutModel",
                                                        [](KwdFiles& f, ScratchFolder&, const std::string&) {
                                                            return Args{"enroll", f.speech};
                                                        },
                                                        kUsage, "enroll needs --model FILE"},
                                           // record's checks come before the input device is opened: none is needed
                                           // here.
                                           BadInputCase{"RecordWithoutFile",
                                                        [](KwdFiles&, ScratchFolder&, const std::string&) {
                                                            return Args{"record"};
                                                        },
                                                        kUsage,
                                                        "record needs exactly one FILE to write the take to (see kwd record --help)"},
                                           BadInputCase{"RecordIntoTwoFiles",
                                                        [](KwdFiles&, ScratchFolder& s, const std::string&) {
                                                            return Args{"record", s.Path("a.wav"), s.Path("b.wav")};
                                                        },
                                                        kUsage, "record needs exactly one FILE"},
                                           BadInputCase{"RecordToStandardOutput",
                                                        [](KwdFiles&, ScratchFolder&, const std::string&) {
                                                            return Args{"record", "-"};
                                                        },
                                                        kUsage, "record cannot write to standard output (-)"},
                                           BadInputCase{"RecordNoSeconds",
                                                        [](KwdFiles&, ScratchFolder& s, const std::string&) {
                                                            // The lower bound is excluded, so 0 is the nearest
                                                            // value that must fail.
                                                            return Args{"record", "--seconds", "0", s.Path("a.wav")};
                                                        },
                                                        kUsage,
                                                        "record takes --seconds above 0 and at most 300, not 0 (see kwd "
                                                        "record --help)"},
                                           BadInputCase{
                                               "RecordLongerThanATake",
                                               [](KwdFiles&, ScratchFolder& s, const std::string&) {
                                                   // The upper bound of 300 is itself allowed. The
                                                   // fraction shows that the value is not cut to a
                                                   // whole number first, which would turn 300.5 into a
                                                   // valid 300.
                                                   return Args{"record", "--seconds", "300.5", s.Path("a.wav")};
                                               },
                                               kUsage, "record takes --seconds above 0 and at most 300, not 300.5"},
                                           BadInputCase{
                                               "MissingAudioFile",
                                               [](KwdFiles&, ScratchFolder& s, const std::string& config) {
                                                   return Args{"verify", "--config", config, s.Path("nothing.wav")};
                                               },
                                               kBadInput, "no such audio file"},
                                           BadInputCase{"TextInsteadOfAudio",
                                                        [](KwdFiles&, ScratchFolder& s, const std::string& config) {
                                                            // The name ends in .wav but the content is text, so
                                                            // the answer has to come from reading the file and
                                                            // not from its extension.
                                                            return Args{
                                                                "detect", "--config", config,
                                                                s.Write("notes.wav", "hey computer, as text\n")};
                                                        },
                                                        kBadInput, "is not an audio file"},
                                           BadInputCase{"AudioWithoutSamples",
                                                        [](KwdFiles&, ScratchFolder& s, const std::string& config) {
                                                            // Here the file is a WAV with no samples in it. It
                                                            // gets a message of its own, because the format is
                                                            // right and only the sound is absent.
                                                            return Args{"verify", "--config", config,
                                                                        s.WriteWav("empty.wav", {})};
                                                        },
                                                        kBadInput, "holds no audio"},
                                           // Headers that would make kwd allocate or resample without end are refused
                                           // before any of it.
                                           BadInputCase{
                                               "SampleRateFarTooLow",
                                               [](KwdFiles&, ScratchFolder& s, const std::string& config) {
                                                   // The 2097152 samples take only 4 MiB on disk, but
                                                   // at 64 Hz they claim 32768 seconds, over nine
                                                   // hours. Brought to 16000 Hz they would grow 250
                                                   // times, to 524288000 samples. The file is also
                                                   // longer than 300 s, so the expected message
                                                   // requires the rate to be judged before the length.
                                                   return Args{
                                                       "verify", "--config", config,
                                                       s.WriteWav("slow.wav",
                                                                  std::vector<int16_t>(2 * 1024 * 1024, 1000), 64)};
                                               },
                                               kBadInput,
                                               "slow.wav claims a sample rate of 64 Hz; kwd takes 8000 to 384000 Hz"},
                                           BadInputCase{"SampleRateFarTooHigh",
                                                        [](KwdFiles&, ScratchFolder& s, const std::string& config) {
                                                            // The opposite end: 1000 samples at this rate last
                                                            // 10 microseconds, so the length limit cannot be
                                                            // what refuses the file.
                                                            return Args{
                                                                "detect", "--config", config,
                                                                s.WriteWav("fast.wav", std::vector<int16_t>(1000, 1000),
                                                                           100000000)};
                                                        },
                                                        kBadInput, "fast.wav claims a sample rate of 100000000 Hz"},
                                           BadInputCase{
                                               "RecordingLongerThanATake",
                                               [](KwdFiles&, ScratchFolder& s, const std::string& config) {
                                                   // 8000 * 301 samples at 8000 Hz last 301 s, one
                                                   // second over the limit. 8000 Hz is the lowest rate
                                                   // kwd takes, so the rate check passes and the file
                                                   // stays small, at just under 5 MB.
                                                   return Args{
                                                       "verify", "--config", config,
                                                       s.WriteWav("long.wav", std::vector<int16_t>(8000 * 301, 1000),
                                                                  8000)};
                                               },
                                               kBadInput,
                                               "long.wav is longer than the 300 s kwd takes for one recording"},
                                           BadInputCase{
                                               "MissingConfiguration",
                                               [](KwdFiles&, ScratchFolder& s, const std::string&) {
                                                   return Args{"capabilities", "--config", s.Path("absent.xml")};
                                               },
                                               kBadInput, "no such configuration file"},
                                           BadInputCase{"ConfigurationNotXml",
                                                        [](KwdFiles&, ScratchFolder& s, const std::string&) {
                                                            // The file exists but breaks off inside an
                                                            // attribute, so it passes the check for a missing
                                                            // file and fails in the XML parser.
                                                            return Args{"capabilities", "--config",
                                                                        s.Write("broken.xml", "<root directory=")};
                                                        },
                                                        kBadInput, "could not be loaded"},
                                           BadInputCase{"MissingModelFile",
                                                        [](KwdFiles&, ScratchFolder& s, const std::string& config) {
                                                            return Args{"arm", "--config", config, "--model",
                                                                        s.Path("absent.kwov")};
                                                        },
                                                        kBadInput, "no such model file"},
                                           BadInputCase{"ModelFileWithoutMarker",
                                                        [](KwdFiles&, ScratchFolder& s, const std::string& config) {
                                                            // These are 12 bytes, as many as a full header has,
                                                            // so the wrong first four bytes are what is reported
                                                            // and not the length.
                                                            return Args{"arm", "--config", config, "--model",
                                                                        s.Write("junk.kwov", "JUNKJUNKJUNK")};
                                                        },
                                                        kBadInput, "does not begin with KWOV"},
                                           BadInputCase{
                                               "ModelFileDamagedInside",
                                               [](KwdFiles& f, ScratchFolder& s, const std::string& config) {
                                                   // Header and filler make 12 + 52 = 64 bytes, exactly
                                                   // the size the header declares. Marker and length
                                                   // therefore pass, and the filler reaches the engine,
                                                   // which is the one to refuse it. Changing either
                                                   // number would turn this into the case of the next
                                                   // rows.
                                                   return Args{
                                                       "detect",
                                                       "--config",
                                                       config,
                                                       "--model",
                                                       s.Write("damaged.kwov", ModelHeader() + std::string(52, 'x')),
                                                       f.speech};
                                               },
                                               kBadInput,
                                               "is damaged: the detector's engine refused it with status 5 (invalid image)"},
                                           // A model file cut short still begins "KWOV"; the detector refuses it before
                                           // its engine reads it.
                                           BadInputCase{
                                               "ModelFileCutShort",
                                               [](KwdFiles& f, ScratchFolder& s, const std::string& config) {
                                                   // 12 + 48 = 60 bytes, four fewer than the declared
                                                   // 64.
                                                   return Args{
                                                       "detect",
                                                       "--config",
                                                       config,
                                                       "--model",
                                                       s.Write("cut.kwov", ModelHeader() + std::string(48, 'x')),
                                                       f.speech};
                                               },
                                               kBadInput,
                                               "is damaged: the package is not as long as its header declares"},
                                           BadInputCase{
                                               "ModelFileOnlyItsHeader",
                                               [](KwdFiles& f, ScratchFolder& s, const std::string& config) {
                                                   return Args{"detect",
                                                               "--config",
                                                               config,
                                                               "--model",
                                                               s.Write("header.kwov", ModelHeader()),
                                                               f.speech};
                                               },
                                               kBadInput,
                                               "is damaged: the package is not as long as its header declares"},
                                           BadInputCase{
                                               "ModelFileOnlyItsMagic",
                                               [](KwdFiles&, ScratchFolder& s, const std::string& config) {
                                                   // The file ends before the version and the size, so
                                                   // there is no declared length to compare with. The
                                                   // answer must still be the one for a short file, not
                                                   // a read past its end.
                                                   return Args{"arm", "--config", config, "--model",
                                                               s.Write("magic.kwov", "KWOV")};
                                               },
                                               kBadInput,
                                               "is damaged: the package is not as long as its header declares"},
                                           BadInputCase{"FolderAsInput",
                                                        [](KwdFiles&, ScratchFolder& s, const std::string& config) {
                                                            // The folder is made while the arguments are built,
                                                            // so it is there when kwd starts. A folder exists,
                                                            // which means a mere test for existence would let it
                                                            // through.
                                                            std::filesystem::create_directory(s.Path("takes"));
                                                            return Args{"verify", "--config", config, s.Path("takes")};
                                                        },
                                                        kBadInput, "takes is a folder, not an audio file"},
                                           BadInputCase{"TruthWithoutFilesForSeveralInputs",
                                                        [](KwdFiles& f, ScratchFolder& s, const std::string& config) {
                                                            // Naming the same take twice is enough to make two
                                                            // inputs. A line with only start and end then does
                                                            // not say which input it belongs to. The file would
                                                            // be fine with one input, so the combination is a
                                                            // usage error although it shows only in the file's
                                                            // content.
                                                            return Args{"detect",
                                                                        "--config",
                                                                        config,
                                                                        "--truth",
                                                                        s.Write("truth.csv", "1.0,2.0\n"),
                                                                        f.speech,
                                                                        f.speech};
                                                        },
                                                        kUsage,
                                                        "truth.csv gives start,end without the audio file, which fits "
                                                        "one input only; for several inputs write file,start,end"}),
                         [](const ::testing::TestParamInfo<BadInputCase>& info) {
                             return std::string(info.param.name);
                         });

// The fixture's model files are no engine images: the engine refuses the acoustic model, and
// the adapter answers verification as it answers a miss. kwd reads its lines and names the file
// as damaged instead of telling the user, take after take, that the phrase is not in it.
TEST_F(KwdFiles, APackTheEngineRefusesIsDamagedNotAMiss) {
    // Only the path is formed here; no file is written, which lets the last check tell whether kwd
    // created one.
    const std::string model = scratch.Path("new.kwov");
    // Both subcommands run a take through the acoustic model, one to build a user model and one to
    // verify, so both meet the engine's refusal.
    for (const Args& arguments : {Args{"enroll", "--config", Config(), "--model", model, speech},
                                  Args{"verify", "--config", Config(), speech}}) {
        const KwdRun run = RunKwd(arguments);
        EXPECT_EQ(run.exitCode, kBadInput) << run.err;
        EXPECT_NE(run.err.find("kwd: the pack's acoustic model " + configuration.PathOf("")), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find(" is damaged: the engine refused it with status 5 (invalid image)"), std::string::npos)
            << run.err;
        // This is the wording for a real miss, which would send the user off to record again
        // although no take could succeed with this pack.
        EXPECT_EQ(run.err.find("does not contain the key phrase"), std::string::npos) << run.err;
        EXPECT_EQ(KwdLines(run.err).size(), 1u) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    // enroll must not leave even an empty or partial model behind when it fails.
    EXPECT_FALSE(std::filesystem::exists(model));
}

// The model option forgotten before the takes: the first recording must not become a model.
TEST_F(KwdFiles, EnrollmentNeverWritesOverAFileThatIsNotAModel) {
    // Read before kwd runs, as the reference for the comparison at the end; a hash or a size would
    // not show where the bytes differ.
    const std::string recording = ScratchFolder::Read(speech);
    // The path after --model is the take itself, which is what happens when the model's name is
    // left out and the shell passes the recordings on. The message has to mention --force, so that
    // a user who does mean to replace the file learns how.
    const KwdRun run = RunKwd({"enroll", "--config", Config(), "--model", speech, speech, speech});
    EXPECT_EQ(run.exitCode, kBadInput) << run.err;
    EXPECT_NE(run.err.find("exists and is not a user model"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--force"), std::string::npos) << run.err;
    EXPECT_EQ(ScratchFolder::Read(speech), recording);
}

// Without a subcommand the usage is an error answer: it goes to standard error with code 2. Asked
// for with --help, it goes to standard output with code 0.
TEST_F(KwdFiles, NoSubcommandPrintsTheUsageAndFails) {
    const KwdRun run = RunKwd({});
    EXPECT_EQ(run.exitCode, kUsage);
    EXPECT_NE(run.err.find("Usage: kwd <subcommand>"), std::string::npos);
    // The options every subcommand takes are listed in full, not as a placeholder.
    EXPECT_NE(run.err.find("Common options:\n  --config FILE"), std::string::npos) << run.err;
    // A "${" in the output would be a placeholder of the help text that was never filled in.
    EXPECT_EQ(run.err.find("${"), std::string::npos) << run.err;
}

// With --json the caller reads standard output, so a failure has to be a document there too, with
// the same exit code inside as the process returns. parse throws on empty output or on text after
// the document, which fails the test.
TEST_F(KwdFiles, JsonErrorIsAlsoADocumentOnStandardOutput) {
    const KwdRun run = RunKwd({"verify", "--json", "--config", Config(), scratch.Path("nothing.wav")});
    EXPECT_EQ(run.exitCode, kBadInput);
    const auto document = nlohmann::json::parse(run.out);
    EXPECT_EQ(document["command"], "verify");
    EXPECT_EQ(document["exitCode"], kBadInput);
    EXPECT_NE(document["error"].get<std::string>().find("no such audio file"), std::string::npos);
}

// Whatever makes the enrolment fail, the model file the user already had stays byte for byte
// as it was, and no temporary file is left beside it.
TEST_F(KwdFiles, FailedEnrollmentLeavesTheExistingModelFileUnchanged) {
    // The content is 4 + 200 + 3 = 207 bytes. It starts with the marker, unlike the recording in
    // the test above, and the tail is given with its length because it begins with a NUL, where a
    // C string would end. A copy that stops at a NUL would show up as a difference.
    const std::string old = std::string("KWOV") + std::string(200, '\x5A') + std::string("\0\x01\x02", 3);
    const std::string model = scratch.Write("me.kwov", old);
    const std::vector<Args> failures = {
        {"enroll", "--config", Config(), "--model", model, speech},                            // the engine refuses
        {"enroll", "--config", Config(), "--model", model, speech, scratch.Path("gone.wav")},  // a take is missing
        {"enroll", "--config", scratch.Path("gone.xml"), "--model", model, speech},            // no configuration
    };
    // The runs share one model file, so each starts from what the one before left. Comparing
    // inside the loop ties a change to the run that made it.
    for (const Args& arguments : failures) {
        const KwdRun run = RunKwd(arguments);
        // The three failures are of different kinds, and this test is about the file, so any code
        // but 0 will do.
        EXPECT_NE(run.exitCode, 0) << run.err;
        EXPECT_EQ(ScratchFolder::Read(model), old) << run.err;
    }
    // Looked at once after all the runs, since a temporary file left by any of them would still be
    // in the folder.
    for (const std::string& name : scratch.Names()) {
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
}

// The example runs as printed: the repository files it names exist.
TEST_F(KwdFiles, HelpForEverySubcommandEndsWithAnExample) {
    // The loop variable is a std::string and not a const char*, because the literals below are
    // joined to it with +. A new subcommand has to be added to this list to be covered.
    for (const std::string command :
         {"capabilities", "verify", "enroll", "arm", "detect", "listen", "record", "demo"}) {
        const KwdRun run = RunKwd({command, "--help"});
        EXPECT_EQ(run.exitCode, 0) << command;
        EXPECT_EQ(run.out.rfind("Usage: kwd " + command, 0), 0u) << run.out;
        const size_t example = run.out.find("Example: kwd " + command);
        // Has to be an ASSERT: with npos as its start, the substr below would throw.
        ASSERT_NE(example, std::string::npos) << run.out;
        // Takes the example up to the end of its line and splits it at blanks. If no line end
        // follows, the length comes out larger than what is left and substr stops at the end of
        // the text.
        std::istringstream words(run.out.substr(example, run.out.find('\n', example) - example));
        for (std::string word; words >> word;) {
            // Words that begin with tools/ are taken as paths from the root of the repository.
            // Other words, such as options or names of files the user supplies, are not looked up.
            if (word.rfind("tools/", 0) == 0) {
                EXPECT_TRUE(std::filesystem::exists(RepoPath(word))) << command << ": " << word;
            }
        }
    }
    // The general help and the version are successes and come on standard output, in contrast to
    // the call without a subcommand.
    const KwdRun tool = RunKwd({"--help"});
    EXPECT_EQ(tool.exitCode, 0);
    EXPECT_NE(tool.out.find("Example: kwd "), std::string::npos);
    const KwdRun version = RunKwd({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("kwd ", 0), 0u);
}

// The languages and keywords must be those of the fixture's configuration, which shows that
// --config was followed. The audio figures hang together: 1 channel of 16 bits is 2 bytes a block,
// and 16000 blocks a second make 32000 bytes.
TEST_F(KwdFiles, CapabilitiesOfAGivenConfigurationAsJson) {
    const KwdRun run = RunKwd({"capabilities", "--json", "--config", Config()});
    // Stops here on failure so that standard error is shown, instead of an exception from parsing
    // output that is not there.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto document = nlohmann::json::parse(run.out);
    EXPECT_EQ(document["supportsUserModels"], true);
    EXPECT_EQ(document["keywords"], nlohmann::json::array({1}));
    EXPECT_EQ(document["languages"], nlohmann::json::array({1033}));
    const auto& audio = document["audio"];
    EXPECT_EQ(audio["subtype"], "PCM");
    EXPECT_EQ(audio["channels"], 1);
    EXPECT_EQ(audio["samplesPerSecond"], 16000);
    EXPECT_EQ(audio["bitsPerSample"], 16);
    EXPECT_EQ(audio["blockAlignment"], 2);
    EXPECT_EQ(audio["averageBytesPerSecond"], 32000);
}

// Level 4 must let lines of level 4 through and hold back those of level 5, and the log file must
// receive the adapter's lines as well as standard error. The Entry line is looked for in one and
// the Exit line in the other.
TEST_F(KwdFiles, LogLevelShowsTheAdaptersLinesAndLogFileKeepsThem) {
    const std::string log = scratch.Path("adapter.log");
    const KwdRun run = RunKwd({"capabilities", "--config", Config(), "--log-level", "4", "--log-file", log});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("[4 INFO] [GetCapabilities] Entry."), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("[5 "), std::string::npos) << "level 5 is above the filter";
    EXPECT_NE(ScratchFolder::Read(log).find("[GetCapabilities] Exit, success."), std::string::npos);

    // Runs after the one with --log-level 4 and leaves the option out, so it also shows that the
    // level given there applied to that run alone.
    const KwdRun quiet = RunKwd({"capabilities", "--config", Config()});
    EXPECT_EQ(quiet.err.find("[GetCapabilities]"), std::string::npos) << "the registry's level 0 shows nothing";
}

}  // namespace
