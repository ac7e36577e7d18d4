#include <cstdio>

#include "common/LogLevel.h"
#include "host/Capture.h"
#include "host/Commands.h"
#include "host/JsonWriter.h"
#include "host/KwdError.h"

namespace Kwd {

int RunDevices(const Options& options) {
    if (!options.files.empty()) {
        throw KwdError(ExitUsage, "devices takes no files (see kwd devices --help)");
    }
    const std::vector<CaptureDevice> devices = ListCaptureDevices(options.logLevel == LogLevel::Detail);
    if (options.json) {
        JsonWriter json;
        json.BeginObject().Key("command").String("devices").Key("devices").BeginArray();
        for (const CaptureDevice& device : devices) {
            json.BeginObject().Key("name").String(device.name).Key("default").Bool(device.isDefault);
            json.Key("channels").Integer(device.channels).Key("sampleRate").Number(device.sampleRate).EndObject();
        }
        json.EndArray().EndObject();
        std::printf("%s\n", json.Text().c_str());
        return ExitSuccess;
    }
    if (devices.empty()) {
        std::printf("No input devices.\n");
        return ExitSuccess;
    }
    std::printf("Input devices (--device takes a name, or any part of it):\n");
    for (const CaptureDevice& device : devices) {
        std::printf("  %s %s", device.isDefault ? "*" : " ", device.name.c_str());
        if (device.channels > 0) {
            std::printf("  (%d channel(s), %.0f Hz)", device.channels, device.sampleRate);
        }
        std::printf("\n");
    }
    std::printf("* the default, which listen and record use without --device.\n");
    return ExitSuccess;
}

}  // namespace Kwd
