#include <cstdio>

#include "host/Commands.h"
#include "host/HostOperations.h"
#include "host/Json.h"
#include "host/KwdError.h"
#include "host/TakeVerdict.h"

namespace Kwd {

int RunVerify(const Options& options) {
    if (options.files.size() != 1) {
        throw KwdError(ExitUsage, "verify needs exactly one recording (see kwd verify --help)");
    }
    const Audio take = ReadAudioFile(options.files[0], options.Raw());
    Host host(options);
    const ModelStream model(options.model, false);
    const TakeVerdict verdict = JudgeTake(host, model.Get(), take, options.files[0]);
    if (options.json) {
        Json json = {{"command", "verify"},
                     {"file", options.files[0]},
                     {"language", host.Language()},
                     {"detected", verdict.accepted},
                     {"result", verdict.accepted ? "S_OK (0x00000000)" : "E_FAIL (0x80004005)"}};
        WriteVerdict(json, verdict);
        std::printf("%s\n", Dump(json).c_str());
    } else {
        std::printf("Key phrase %s in %s: %s.\n", verdict.accepted ? "detected" : "not detected",
                    options.files[0].c_str(), verdict.reason.c_str());
    }
    return verdict.accepted ? ExitSuccess : ExitNegative;
}

}  // namespace Kwd
