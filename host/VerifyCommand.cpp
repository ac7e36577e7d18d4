#include <cstdio>

#include "host/Commands.h"
#include "host/HostOperations.h"
#include "host/HresultNames.h"
#include "host/JsonWriter.h"
#include "host/KwdError.h"

namespace kwd {

int RunVerify(const Options& options) {
    if (options.files.size() != 1) {
        throw KwdError(ExitUsage, "verify needs exactly one recording (see kwd verify --help)");
    }
    const Audio take = ReadAudioFile(options.files[0]);
    Host host(options);
    const ModelStream model(options.model, false);
    const HRESULT result = VerifyTake(host, model.Get(), take);
    if (result == E_INVALIDARG || result == E_POINTER) {
        throw KwdError(ExitAdapter, "VerifyUserKeyword refused the request: " + HresultName(result));
    }
    const bool detected = result == S_OK;
    if (options.json) {
        JsonWriter json;
        json.BeginObject().Key("command").String("verify").Key("file").String(options.files[0]);
        json.Key("language").Integer(host.Language()).Key("detected").Bool(detected);
        json.Key("result").String(HresultName(result)).EndObject();
        std::printf("%s\n", json.Text().c_str());
    } else if (detected) {
        std::printf("Key phrase detected in %s.\n", options.files[0].c_str());
    } else {
        // E_FAIL is also the adapter's "not detected"; only its log tells them apart.
        std::printf("Key phrase not detected in %s (%s).\n", options.files[0].c_str(), HresultName(result).c_str());
    }
    return detected ? ExitSuccess : ExitNegative;
}

}  // namespace kwd
