/*
 * Lists the audio input devices, either as one JSON object or as text lines with the default
 * marked. Finding no device is an answer rather than a failure: both forms then still return
 * success, the JSON one with an empty list.
 */
#include <cstdio>

#include "common/LogLevel.h"
#include "host/Capture.h"
#include "host/Commands.h"
#include "host/Json.h"
#include "host/KwdError.h"

namespace Kwd {

int RunDevices(const Options& options) {
    // Refused before any device is queried, so a mistaken call prints no partial list.
    if (!options.files.empty()) {
        throw KwdError(ExitUsage, "devices takes no files (see kwd devices --help)");
    }
    const std::vector<CaptureDevice> devices = ListCaptureDevices(options.logLevel == LogLevel::Detail);
    if (options.json) {
        Json list = Json::array();
        for (const CaptureDevice& device : devices) {
            list.push_back({{"name", device.name},
                            {"default", device.isDefault},
                            {"channels", device.channels},
                            {"sampleRate", static_cast<double>(device.sampleRate)}});
        }
        const Json json = {{"command", "devices"}, {"devices", std::move(list)}};
        std::printf("%s\n", Dump(json).c_str());
        return ExitSuccess;
    }
    if (devices.empty()) {
        std::printf("No input devices.\n");
        return ExitSuccess;
    }
    std::printf("Input devices (--device takes a name, or any part of it):\n");
    for (const CaptureDevice& device : devices) {
        // The space stands in for the star, so the names stay aligned.
        std::printf("  %s %s", device.isDefault ? "*" : " ", device.name.c_str());
        // A channel count of 0 leaves the format out of the text; the JSON form writes the values
        // as they are.
        if (device.channels > 0) {
            std::printf("  (%d channel(s), %.0f Hz)", device.channels, device.sampleRate);
        }
        std::printf("\n");
    }
    std::printf("* the default, which listen and record use without --device.\n");
    return ExitSuccess;
}

}  // namespace Kwd
