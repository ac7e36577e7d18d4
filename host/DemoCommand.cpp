/*
 * Runs the whole chain on the sample recordings: enrol a user model from three takes, verify
 * another take, build an arming block, arm a detector with it and run that over a stream. The
 * detections are then matched with the phrase ends listed beside the stream, and that comparison
 * decides the exit code. Each step uses the result of the one before, so their order is fixed. The
 * report, as JSON or text, is printed only when everything has run.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "formats/ScoreUnits.h"
#include "host/Commands.h"
#include "host/DetectionTable.h"
#include "host/HostOperations.h"
#include "host/HresultNames.h"
#include "host/Json.h"
#include "host/KwdError.h"
#include "host/ModelFile.h"
#include "host/Languages.h"
#include "host/Locations.h"

#if defined(_WIN32)
#include <process.h>
#define KWD_PROCESS_ID _getpid
#else
#include <unistd.h>
#define KWD_PROCESS_ID getpid
#endif

namespace Kwd {

namespace {

const char* const kEnrollmentTakes[] = {"enrol-1.wav", "enrol-2.wav", "enrol-3.wav"};
constexpr const char* kVerificationTake = "verify.wav";
constexpr const char* kStream = "stream.wav";
constexpr const char* kStreamTruth = "stream.txt";  // where each phrase ends, one number a line

// Takes the first number on each line and ignores what follows it; blank lines, lines starting
// with # and lines that do not start with a number are skipped. A file that cannot be opened gives
// an empty list.
std::vector<double> ReadPhraseEnds(const std::filesystem::path& path) {
    std::vector<double> ends;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream number(line);
        double seconds = 0;
        if (number >> seconds) {
            ends.push_back(seconds);
        }
    }
    return ends;
}

// Removes the demo's own model file when the user did not ask to keep one.
struct TemporaryFile {
    // Empty means that there is nothing to remove, which is how a model the user named with
    // --model is spared.
    std::string path;
    ~TemporaryFile() {
        if (!path.empty()) {
            // With an error code the removal reports failure here instead of throwing from a
            // destructor, which may be running because of another exception.
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    }
};

}  // namespace

int RunDemo(const Options& given) {
    if (!given.files.empty()) {
        throw KwdError(ExitUsage, "demo takes no files (see kwd demo --help)");
    }
    // A copy, because the model path may have to be filled in.
    Options options = given;
    // Declared before the host and the model stream, so it is destroyed after them, on a normal
    // return and on an exception alike.
    TemporaryFile temporary;
    if (options.model.empty()) {
        std::error_code error;
        // The process id keeps two demos running at once from sharing a file: process 4242 uses
        // kwd-demo-4242.kwov. If no temporary folder is found the path before the name is empty,
        // and the file goes in the current folder.
        temporary.path =
            (std::filesystem::temp_directory_path(error) / ("kwd-demo-" + std::to_string(KWD_PROCESS_ID()) + ".kwov"))
                .string();
        options.model = temporary.path;
    }
    Host host(options);
    // The samples of the language the host settled on: --lang, or the one of a one-language pack.
    const std::string tag = LanguageTag(host.Language());
    const auto found = FindSamplesFolder(tag);
    if (!found) {
        throw KwdError(ExitBadInput, "the demo samples for " + tag + " (tools/samples/" + tag + ") were not found");
    }
    const std::filesystem::path samples = *found;

    std::vector<Audio> takes;
    for (const char* take : kEnrollmentTakes) {
        takes.push_back(ReadAudioFile((samples / take).string()));
    }
    const Audio verification = ReadAudioFile((samples / kVerificationTake).string());
    const std::string streamPath = (samples / kStream).string();
    const std::vector<double> phraseEnds = ReadPhraseEnds(samples / kStreamTruth);

    const ModelStream model(options.model, false);
    // Anything but S_OK ends the demo, including other success codes such as S_FALSE.
    if (const HRESULT enrolled = EnrollTakes(host, *model.Get(), takes); enrolled != S_OK) {
        throw KwdError(ExitAdapter,
                       "demo enrolment failed: ComputeAndAddUserModelData answered " + HresultName(enrolled));
    }
    // Only a model that outlives the demo has its language written; the temporary one is deleted
    // on return.
    if (temporary.path.empty()) {
        WriteModelLanguage(options.model, host.Language());
    }
    // Reported below, but not part of `expected`, so it does not change the exit code.
    const bool verified = VerifyTake(host, model.Get(), verification, kVerificationTake);
    const ArmingBlock block = BuildArmingBlock(host, model);
    KovraHardware::HardwareKeywordDetector detector(kPatternType);
    ApplyThreshold(detector, options.threshold);
    ArmDetector(detector, block, "the demo's user model");
    const std::unique_ptr<AudioStream> stream = OpenAudio(streamPath);
    std::vector<Detection> detections;
    // The callbacks hold `stream` and `detections` by reference. Hits are collected rather than
    // printed, since they are counted first and shown in either output form.
    const double streamSeconds = RunDetector(
        host, model.Get(), detector, [&](std::vector<float>& samples) { return stream->Next(samples); },
        [&](const Detection& detection) { detections.push_back(detection); }, nullptr);

    size_t phrasesFound = 0;
    size_t falseDetections = 0;
    // One flag for each expected phrase, so two detections of the same phrase count as one found
    // and none false. With two phrases and three detections, two matching the first and one
    // matching nothing, phrasesFound is 1 and falseDetections is 1.
    std::vector<bool> phraseFound(phraseEnds.size(), false);
    for (const Detection& detection : detections) {
        if (const auto match = MatchExpected(detection, phraseEnds)) {
            phraseFound[*match] = true;
        } else {
            ++falseDetections;
        }
    }
    for (const bool hit : phraseFound) {
        phrasesFound += hit ? 1 : 0;
    }
    // Both halves are needed: a missed phrase or a single false detection gives ExitNegative.
    const bool expected = phrasesFound == phraseEnds.size() && falseDetections == 0;

    if (options.json) {
        const Json json = {
            {"command", "demo"},
            {"language", host.Language()},
            {"enrolment", {{"takes", takes.size()}, {"modelBytes", model.Get()->Content().size()}}},
            {"verification", {{"file", kVerificationTake}, {"detected", verified}}},
            {"arming",
             {{"model", block.userModel ? "user" : "predefined"},
              {"blockBytes", block.bytes.size()},
              {"threshold", static_cast<double>(KovraFormats::ScoreFromUnits(detector.KpdThreshold()))}}},
            {"stream",
             {{"file", kStream}, {"seconds", static_cast<double>(streamSeconds)}, {"phraseEnds", phraseEnds}}},
            {"detections", DetectionsJson(detections)},
            {"phrasesFound", phrasesFound},
            {"falseDetections", falseDetections}};
        std::printf("%s\n", Dump(json).c_str());
        return expected ? ExitSuccess : ExitNegative;
    }

    std::printf("kwd demo: wake on voice end to end on the shipped samples (language %u)\n\n",
                static_cast<unsigned>(host.Language()));
    std::printf("1. Enrolment: %zu takes -> user model of %zu bytes.\n", takes.size(), model.Get()->Content().size());
    std::printf("2. Verification of %s: key phrase %s.\n", kVerificationTake, verified ? "detected" : "not detected");
    std::printf("3. Arming with the %s model: block of %zu bytes, threshold %.2f.\n",
                block.userModel ? "user" : "predefined", block.bytes.size(),
                KovraFormats::ScoreFromUnits(detector.KpdThreshold()));
    std::printf("4. Listening to %s (%.1f s):\n\n", kStream, streamSeconds);
    PrintDetections(detections, phraseEnds);
    std::printf("\n%zu of %zu phrases found, %zu false detection(s).\n", phrasesFound, phraseEnds.size(),
                falseDetections);
    // An empty temporary path means the user chose the file, so it is still there afterwards.
    if (temporary.path.empty()) {
        std::printf("User model kept in %s.\n", options.model.c_str());
    }
    return expected ? ExitSuccess : ExitNegative;
}

}  // namespace Kwd
