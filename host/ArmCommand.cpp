/*
 * Builds an arming block from the host's pack and an optional user model, arms a simulated
 * detector with it, then saves the block if asked and reports the result. The order matters: an
 * exception from building or arming ends the command before an output file is touched or success
 * is printed.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "hardware/HardwareKeywordDetector.h"
#include "formats/ScoreUnits.h"
#include "host/Commands.h"
#include "host/HostOperations.h"
#include "host/Json.h"
#include "host/KwdError.h"
#include "host/PackDamage.h"
#include "host/SafeFile.h"

namespace Kwd {

int RunArm(const Options& options) {
    if (!options.files.empty()) {
        // Refusing stray files keeps a model given without --model from being ignored while the
        // predefined one is armed.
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
        // Comes before both reports, so neither can name an output file whose writing threw.
        ReplaceFileSafely(options.out, block.bytes);
    }
    const char* kind = block.userModel ? "user" : "predefined";
    if (options.json) {
        // The threshold is shown as an engine score, not in the block's 1/256 units: 128 prints as
        // 0.5.
        Json json = {{"command", "arm"},
                     {"model", kind},
                     {"language", host.Language()},
                     {"blockBytes", block.bytes.size()},
                     {"modelBytes", block.modelSize},
                     {"threshold", static_cast<double>(KovraFormats::ScoreFromUnits(block.kpdThreshold))},
                     {"detectorArmed", true}};
        if (!options.out.empty()) {
            json["out"] = options.out;
        }
        std::printf("%s\n", Dump(json).c_str());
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
