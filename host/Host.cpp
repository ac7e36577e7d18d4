#include "host/Host.h"

#include <mfapi.h>
#include <mfidl.h>
#include <objbase.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "host/HresultNames.h"
#include "host/KwdError.h"
#include "host/Locations.h"

namespace kwd {

namespace {

std::string LanguageList(const std::vector<uint16_t>& languages) {
    std::string list;
    for (const uint16_t language : languages) {
        list += (list.empty() ? "" : ", ") + std::to_string(language);
    }
    return list.empty() ? "none" : list;
}

uint32_t ReadUint32(IMFMediaType* type, const GUID& key) {
    UINT32 value = 0;
    return SUCCEEDED(type->GetUINT32(key, &value)) ? value : 0;
}

}  // namespace

Host::Host(const Options& options)
    : language(options.lang), logger(options.logLevel, Absolute(options.logFile)) {
    if (const auto root = FindPackRoot()) {
        packRoot = root->string();
    }
    if (options.config.empty()) {
        if (packRoot.empty()) {
            throw KwdError(ExitBadInput, std::string("the shipped configuration ") + kShippedConfiguration +
                                             " was not found; name one with --config");
        }
        configurationPath = (std::filesystem::path(packRoot) / kShippedConfiguration).string();
        // The pack's folders are written relative to its root.
        std::error_code error;
        std::filesystem::current_path(packRoot, error);
        if (error) {
            throw KwdError(ExitBadInput, "cannot enter the pack root " + packRoot + ": " + error.message());
        }
    } else {
        configurationPath = options.config;
    }

    std::error_code error;
    if (!std::filesystem::is_regular_file(configurationPath, error)) {
        throw KwdError(ExitBadInput, "no such configuration file: " + configurationPath);
    }
    if (!std::ifstream(configurationPath)) {
        throw KwdError(ExitBadInput, "cannot read the configuration file " + configurationPath);
    }

    library = std::make_unique<AdapterLibrary>((ExecutableFolder() / AdapterLibrary::FileName()).string());
    adapter = library->Create(&logger, configurationPath, std::string("kwd ") + kVersion, kPatternType);
    capabilities = QueryCapabilities();
    if (std::find(capabilities.languages.begin(), capabilities.languages.end(), language) ==
        capabilities.languages.end()) {
        throw KwdError(ExitUsage, "language " + std::to_string(language) + " is not configured in " +
                                      configurationPath + " (configured: " + LanguageList(capabilities.languages) + ")");
    }
}

Host::~Host() = default;

Capabilities Host::QueryCapabilities() {
    BOOL supportsUserModels = FALSE;
    int32_t* keywords = nullptr;
    uint32_t keywordCount = 0;
    uint16_t* languages = nullptr;
    uint32_t languageCount = 0;
    IMFMediaType* mediaType = nullptr;
    const HRESULT result =
        adapter->GetCapabilities(&supportsUserModels, &keywords, &keywordCount, &languages, &languageCount, &mediaType);
    Capabilities offered;
    if (SUCCEEDED(result)) {
        offered.supportsUserModels = supportsUserModels != FALSE;
        offered.keywords.assign(keywords, keywords + (keywords != nullptr ? keywordCount : 0));
        offered.languages.assign(languages, languages + (languages != nullptr ? languageCount : 0));
    }
    CoTaskMemFree(keywords);
    CoTaskMemFree(languages);
    if (mediaType != nullptr) {
        GUID subtype{};
        if (SUCCEEDED(mediaType->GetGUID(MF_MT_SUBTYPE, &subtype))) {
            offered.subtype = IsEqualGUID(subtype, MFAudioFormat_PCM)     ? "PCM"
                              : IsEqualGUID(subtype, MFAudioFormat_Float) ? "float"
                                                                          : "other";
        }
        offered.channels = ReadUint32(mediaType, MF_MT_AUDIO_NUM_CHANNELS);
        offered.samplesPerSecond = ReadUint32(mediaType, MF_MT_AUDIO_SAMPLES_PER_SECOND);
        offered.bitsPerSample = ReadUint32(mediaType, MF_MT_AUDIO_BITS_PER_SAMPLE);
        offered.blockAlignment = ReadUint32(mediaType, MF_MT_AUDIO_BLOCK_ALIGNMENT);
        offered.averageBytesPerSecond = ReadUint32(mediaType, MF_MT_AUDIO_AVG_BYTES_PER_SECOND);
        mediaType->Release();
    }
    if (result == E_FAIL) {
        // The one failure GetCapabilities has without a null argument: the configuration did not load.
        throw KwdError(ExitBadInput, "the configuration " + configurationPath +
                                         " could not be loaded (run with --log-level 2 to see why)");
    }
    if (FAILED(result)) {
        throw KwdError(ExitAdapter, "GetCapabilities failed: " + HresultName(result));
    }
    return offered;
}

}  // namespace kwd
