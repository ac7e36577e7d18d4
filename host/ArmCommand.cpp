#include <cstdio>
#include <filesystem>
#include <fstream>

#include "hardware/HardwareKeywordDetector.h"
#include "formats/ScoreUnits.h"
#include "host/Commands.h"
#include "host/HostOperations.h"
#include "host/JsonWriter.h"
#include "host/KwdError.h"
#include "host/PackDamage.h"
#include "host/SafeFile.h"

namespace Kwd {

int RunArm(const Options& options) {
    if (!options.files.empty()) {
        throw KwdError(ExitUsage, "arm takes no files; the user model comes with --model (see kwd arm --help)");
    }
    Host host(options);
    const ModelStream model(options.model, true);
    const ArmingBlock block = BuildArmingBlock(host, model);

    KovraHardware::HardwareKeywordDetector detector(kPatternType);
    ArmDetector(detector, block,
                block.userModel ? "the model file " + options.model
                                : PredefinedModelName(host.ConfigurationPath(), host.Language()));
    if (!options.out.empty()) {
        ReplaceFileSafely(options.out, block.bytes);
    }
    const char* kind = block.userModel ? "user" : "predefined";
    if (options.json) {
        JsonWriter json;
        json.BeginObject().Key("command").String("arm").Key("model").String(kind);
        json.Key("language")
            .Integer(host.Language())
            .Key("blockBytes")
            .Integer(static_cast<int64_t>(block.bytes.size()));
        json.Key("modelBytes")
            .Integer(block.modelSize)
            .Key("threshold")
            .Number(KovraFormats::ScoreFromUnits(block.kpdThreshold));
        json.Key("detectorArmed").Bool(true);
        if (!options.out.empty()) {
            json.Key("out").String(options.out);
        }
        json.EndObject();
        std::printf("%s\n", json.Text().c_str());
    } else {
        std::printf("Armed with the %s model for language %u: block of %zu bytes (model %u bytes, threshold %.2f).\n",
                    kind, static_cast<unsigned>(host.Language()), block.bytes.size(), block.modelSize,
                    KovraFormats::ScoreFromUnits(block.kpdThreshold));
        if (!options.out.empty()) {
            std::printf("Arming block written to %s.\n", options.out.c_str());
        }
    }
    return ExitSuccess;
}

}  // namespace Kwd
