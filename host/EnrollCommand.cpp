#include <cstdio>

#include "host/Commands.h"
#include "host/HostOperations.h"
#include "host/HresultNames.h"
#include "host/JsonWriter.h"
#include "host/KwdError.h"

namespace kwd {

int RunEnroll(const Options& options) {
    if (options.model.empty()) {
        throw KwdError(ExitUsage, "enroll needs --model FILE to store the user model in (see kwd enroll --help)");
    }
    if (options.files.empty()) {
        throw KwdError(ExitUsage, "enroll needs at least one recording (see kwd enroll --help)");
    }
    std::vector<Audio> takes;
    for (const std::string& file : options.files) {
        takes.push_back(ReadAudioFile(file));
    }
    Host host(options);
    const ModelStream model(options.model, false);
    const HRESULT result = EnrolTakes(host, *model.Get(), takes);
    if (result != S_OK) {
        throw KwdError(ExitAdapter, "enrolment failed: ComputeAndAddUserModelData answered " + HresultName(result) +
                                        "; " + options.model + " is unchanged");
    }
    const size_t modelBytes = model.Get()->Content().size();
    if (options.json) {
        JsonWriter json;
        json.BeginObject().Key("command").String("enroll").Key("model").String(options.model);
        json.Key("takes").Integer(static_cast<int64_t>(takes.size())).Key("language").Integer(host.Language());
        json.Key("modelBytes").Integer(static_cast<int64_t>(modelBytes)).Key("result").String(HresultName(result));
        json.EndObject();
        std::printf("%s\n", json.Text().c_str());
    } else {
        std::printf("Enrolled %zu take(s) for language %u: user model of %zu bytes saved to %s.\n", takes.size(),
                    static_cast<unsigned>(host.Language()), modelBytes, options.model.c_str());
    }
    return ExitSuccess;
}

}  // namespace kwd
