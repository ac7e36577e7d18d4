/*
 * Checks one recording for the key phrase and reports the answer as a line of text or a JSON
 * object, next to the best score and the threshold. The recording is read before the host is set
 * up, so an unreadable one ends the command first.
 */
#include <cstdio>

#include "formats/ScoreUnits.h"
#include "host/Commands.h"
#include "host/HostOperations.h"
#include "host/JsonWriter.h"
#include "host/KwdError.h"

namespace Kwd {

int RunVerify(const Options& options) {
    if (options.files.size() != 1) {
        throw KwdError(ExitUsage, "verify needs exactly one recording (see kwd verify --help)");
    }
    const Audio take = ReadAudioFile(options.files[0], options.Raw());
    Host host(options);
    const ModelStream model(options.model, false);
    const bool detected = VerifyTake(host, model.Get(), take, options.files[0]);
    // The score as the detector sees it, armed with the predefined model verification judges by.
    const double best = BestScore(host, take);
    const ModelStream none("", false);
    // The block holds its threshold in units; ScoreFromUnits brings it to the scale of the score
    // printed beside it.
    const double threshold = KovraFormats::ScoreFromUnits(BuildArmingBlock(host, none).kpdThreshold);
    if (options.json) {
        JsonWriter json;
        json.BeginObject().Key("command").String("verify").Key("file").String(options.files[0]);
        json.Key("language").Integer(host.Language()).Key("detected").Bool(detected);
        // The result text is chosen from detected; it is not a code passed on from the adapter.
        json.Key("result").String(detected ? "S_OK (0x00000000)" : "E_FAIL (0x80004005)");
        json.Key("bestScore").Number(best).Key("threshold").Number(threshold).EndObject();
        std::printf("%s\n", json.Text().c_str());
    } else {
        std::printf("Key phrase %s in %s (best score %.2f, threshold %.2f).\n", detected ? "detected" : "not detected",
                    options.files[0].c_str(), best, threshold);
    }
    // VerifyTake alone decides the exit code; the score and the threshold are there to be read.
    return detected ? ExitSuccess : ExitNegative;
}

}  // namespace Kwd
