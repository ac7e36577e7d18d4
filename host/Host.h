#pragma once

// One kwd run as a host: the console logger, the adapter library and one adapter over the
// chosen configuration, checked to be loadable and to offer the chosen language.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/AdapterLibrary.h"
#include "host/CommandLine.h"
#include "host/ConsoleLogger.h"

namespace Kwd {

// The pattern type kwd and its simulated detector agree on.
constexpr GUID kPatternType = {0x4B57444Bu, 0x6B77, 0x4448, {0x8A, 0x3E, 0x5D, 0x1B, 0x2C, 0x94, 0x07, 0xA1}};
constexpr int32_t kKeywordId = 1;
constexpr const char* kVersion = "1.0.0";

struct Capabilities {
    bool supportsUserModels = false;
    std::vector<int32_t> keywords;
    std::vector<uint16_t> languages;
    // The announced audio format, read back from the media type.
    std::string subtype;
    uint32_t channels = 0;
    uint32_t samplesPerSecond = 0;
    uint32_t bitsPerSample = 0;
    uint32_t blockAlignment = 0;
    uint32_t averageBytesPerSecond = 0;
};

// The configuration file --config or --pack names, else the default one. Throws KwdError when a
// pack cannot be found.
std::string ResolveConfiguration(const Options& options);

class Host {
public:
    // Resolves the configuration (the shipped pack when none is given), loads the adapter
    // library beside the executable and creates the adapter. Throws KwdError on failure.
    explicit Host(const Options& options);
    // For a host embedded in another program: the configuration as given (its relative paths are
    // taken against the current folder, which is left alone) and the adapter library named.
    Host(const std::string& configurationPath, uint16_t language, std::optional<int> logLevel,
         const std::string& adapterLibraryPath, ConsoleLogger::Sink lines);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    KeywordDetectorAdapterImplementation::IKovraKeywordDetectorAdapterImpl& Adapter() { return *adapter; }
    const Capabilities& Offered() const { return capabilities; }
    const std::string& ConfigurationPath() const { return configurationPath; }
    uint16_t Language() const { return language; }
    ConsoleLogger& Logger() { return logger; }

private:
    Capabilities QueryCapabilities();
    void CreateAdapter(const std::string& adapterLibraryPath);
    // Throws KwdError(ExitUsage) unless the configuration offers the chosen language.
    void CheckLanguage() const;

    std::string configurationPath;
    uint16_t language;
    ConsoleLogger logger;
    std::unique_ptr<AdapterLibrary> library;
    AdapterLibrary::Adapter adapter;
    Capabilities capabilities;
};

}  // namespace Kwd
