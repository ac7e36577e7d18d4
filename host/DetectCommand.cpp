#include <cstdio>

#include "formats/ScoreUnits.h"
#include "host/Commands.h"
#include "host/DetectionTable.h"
#include "host/HostOperations.h"
#include "host/KwdError.h"

namespace kwd {

int RunDetect(const Options& options) {
    if (options.files.size() != 1) {
        throw KwdError(ExitUsage, "detect needs exactly one audio file (see kwd detect --help)");
    }
    const Audio audio = ReadAudioFile(options.files[0]);
    Host host(options);
    const ModelStream model(options.model, true);
    const ArmingBlock block = BuildArmingBlock(host, model);
    const std::string modelName = block.userModel ? "the model file " + options.model : "the predefined model";
    KovraHardware::HardwareKeywordDetector detector(kPatternType);
    ArmDetector(detector, block, modelName);
    const char* kind = block.userModel ? "user" : "predefined";
    if (!options.json) {
        std::printf("Listening to %s (%.1f s) with the %s model for language %u, threshold %.2f.\n",
                    options.files[0].c_str(), audio.Seconds(), kind, static_cast<unsigned>(host.Language()),
                    KovraFormats::ScoreFromUnits(block.kpdThreshold));
        std::fflush(stdout);
    }
    const std::vector<Detection> detections =
        RunDetector(host, model.Get(), detector, audio, !options.noProgress && !options.json);
    if (options.json) {
        JsonWriter json;
        json.BeginObject().Key("command").String("detect").Key("file").String(options.files[0]);
        json.Key("model").String(kind).Key("language").Integer(host.Language());
        json.Key("threshold").Number(KovraFormats::ScoreFromUnits(block.kpdThreshold)).Key("seconds").Number(audio.Seconds());
        json.Key("detections");
        WriteDetections(json, detections);
        json.EndObject();
        std::printf("%s\n", json.Text().c_str());
        return ExitSuccess;
    }
    PrintDetections(detections, {});
    return ExitSuccess;
}

}  // namespace kwd
