#include <cstdio>
#include <filesystem>

#include "formats/EngineImage.h"
#include "host/Commands.h"
#include "host/FileStream.h"
#include "host/HostOperations.h"
#include "host/HresultNames.h"
#include "host/Json.h"
#include "host/KwdError.h"
#include "host/ModelFile.h"
#include "host/TakeVerdict.h"

namespace Kwd {

namespace {

// A file that exists, holds something and is not a user model is most likely a recording named
// where the model should go (--model forgotten before the takes): never write over it unasked.
void RefuseToOverwriteOtherFiles(const Options& options) {
    std::error_code error;
    if (options.force || !std::filesystem::exists(options.model, error)) {
        return;
    }
    FileStream* existing = FileStream::Open(options.model);
    const std::vector<uint8_t>& content = existing->Content();
    // An empty file counts as free to use, since nothing is lost by writing over it. The verdict
    // is worked out before Release, because content refers into the stream, which that call
    // destroys.
    const bool model = content.empty() || KovraFormats::BeginsWithUserModelMagic(content);
    existing->Release();
    if (!model) {
        throw KwdError(ExitBadInput, options.model +
                                         " exists and is not a user model; kwd will not write a model over it "
                                         "(use --force to replace it)");
    }
}

// Every take's verdict and its reason, in the order given.
Json TakesJson(const Options& options, const std::vector<TakeVerdict>& verdicts) {
    Json list = Json::array();
    for (size_t i = 0; i < verdicts.size(); ++i) {
        Json take = {{"take", i + 1}, {"file", options.files[i]}};
        WriteVerdict(take, verdicts[i]);
        list.push_back(std::move(take));
    }
    return list;
}

}  // namespace

int RunEnroll(const Options& options) {
    if (options.model.empty()) {
        throw KwdError(ExitUsage, "enroll needs --model FILE to store the user model in (see kwd enroll --help)");
    }
    if (options.files.empty()) {
        throw KwdError(ExitUsage, "enroll needs at least one recording (see kwd enroll --help)");
    }
    RefuseToOverwriteOtherFiles(options);
    std::error_code error;
    // What a refusal leaves behind: an existing model untouched, or still no model at all.
    const std::string untouched =
        std::filesystem::exists(options.model, error) ? options.model + " is unchanged" : "no model was written";
    std::vector<Audio> takes;
    for (const std::string& file : options.files) {
        takes.push_back(ReadAudioFile(file, options.Raw()));
    }
    Host host(options);
    const ModelStream model(options.model, false);

    // As an enrolment screen does: each take is judged first by verification's own rule, and only
    // takes with the phrase train.
    std::vector<Audio> passed;
    std::vector<std::string> refused;
    std::vector<TakeVerdict> verdicts;
    for (size_t i = 0; i < takes.size(); ++i) {
        verdicts.push_back(JudgeTake(host, model.Get(), takes[i], options.files[i]));
        const TakeVerdict& verdict = verdicts.back();
        if (verdict.accepted) {
            passed.push_back(takes[i]);
        } else {
            refused.push_back(options.files[i]);
        }
        if (!options.json) {
            std::fprintf(stderr, "kwd: take %zu (%s) %s: %s\n", i + 1, options.files[i].c_str(),
                         verdict.accepted ? "accepted" : "left out", verdict.reason.c_str());
        }
    }
    if (passed.size() < static_cast<size_t>(options.minTakes)) {
        const std::string why = "enrolment refused: " + std::to_string(passed.size()) + " of " +
                                std::to_string(takes.size()) + " take(s) accepted, " +
                                std::to_string(options.minTakes) + " needed (--min-takes); " + untouched;
        if (!options.json) {
            throw KwdError(ExitNegative, why);
        }
        // One object that says both why and, take by take, what was judged.
        const Json json = {{"command", "enroll"},
                           {"model", options.model},
                           {"error", why},
                           {"exitCode", ExitNegative},
                           {"enrolled", false},
                           {"minTakes", options.minTakes},
                           {"verdicts", TakesJson(options, verdicts)}};
        std::printf("%s\n", Dump(json).c_str());
        return ExitNegative;
    }
    const HRESULT result = EnrollTakes(host, *model.Get(), passed);
    if (result != S_OK) {
        throw KwdError(ExitAdapter, "enrolment failed: ComputeAndAddUserModelData answered " + HresultName(result) +
                                        "; " + untouched);
    }
    WriteModelLanguage(options.model, host.Language());
    const size_t modelBytes = model.Get()->Content().size();
    if (options.json) {
        const Json json = {{"command", "enroll"},      {"model", options.model},
                           {"takes", passed.size()},   {"language", host.Language()},
                           {"leftOut", refused},       {"verdicts", TakesJson(options, verdicts)},
                           {"modelBytes", modelBytes}, {"result", HresultName(result)}};
        std::printf("%s\n", Dump(json).c_str());
    } else {
        std::printf("Enrolled %zu take(s) for language %u: user model of %zu bytes saved to %s.\n", passed.size(),
                    static_cast<unsigned>(host.Language()), modelBytes, options.model.c_str());
    }
    return ExitSuccess;
}

}  // namespace Kwd
