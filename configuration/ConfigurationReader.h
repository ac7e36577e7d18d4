#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "EnrollmentParameters.h"
#include "IKovraKeywordDetectorLogger.h"
#include "KovraWovDetectionParameters.h"
#include "configuration/LanguageConfiguration.h"

namespace tinyxml2 {
class XMLElement;
}

// What the adapter knows about the languages it serves: the XML configuration, the model folder,
// the firmware constraints text, the language table and a one-language predefined model cache.
class ConfigurationReader {
public:
    ConfigurationReader(const std::string& configurationFilePath, IKovraKeywordDetectorLogger* logger);
    virtual ~ConfigurationReader();

    ConfigurationReader(const ConfigurationReader&) = delete;
    ConfigurationReader& operator=(const ConfigurationReader&) = delete;

    // Far beyond any real constraints line: a longer one (a path naming an endless file, say)
    // is refused rather than read whole.
    static constexpr size_t maxConstraintsLine = 64 * 1024;

    // Reads the XML file, the constraints line and every threshold file; E_FAIL on any failure.
    HRESULT PreloadConfiguration();

    // The largest model file read: 16 times the reference engine's largest image (4 MiB), so that
    // other engines' files stay opaque far above it. A larger one is refused before allocation.
    static constexpr uint64_t maxModelFileBytes = 64 * 1024 * 1024;

    // Model file read whole into a new[] array that the caller owns; size may be null.
    HRESULT LoadFile(const std::string& directory, const std::string& fileName, uint8_t** buffer, uint32_t* size);
    // First number of a text file, rounded to units of 1/256.
    HRESULT ReadThresholdFile(const std::string& directory, const std::string& fileName, int32_t* threshold);

    // The language table, in ascending identifier order.
    const std::map<uint16_t, LanguageConfiguration>& Languages() const { return languages; }
    bool IsLanguageConfigured(uint16_t langId) const { return languages.count(langId) != 0; }
    const std::string& Constraints() const { return constraints; }

    // Queries for configured languages only.
    HRESULT GetEnrollmentParameters(uint16_t langId, EnrollmentParameters* parameters);
    void GetDetectionParameters(uint16_t langId, KOVRA_WOV_DETECTION_PARAMETERS* parameters) const;
    HRESULT GetPredefinedModel(uint16_t langId, uint8_t** modelBuffer, uint32_t* modelSize);

    // Registry settings under HKLM\SOFTWARE\Kovra\KeywordDetectorAdapter.
    HRESULT GetLoggerSeverityLevelFromRegistry(int32_t* level, const WCHAR* valueName, int32_t maxLevel);
    bool GetLogToFileFromReg();

private:
    void ClearPredefinedModelCache();
    // The steps of PreloadConfiguration, without its exception handlers.
    HRESULT LoadConfiguration();
    // Reads one language entry and stores it unless its identifier is already in the table.
    HRESULT LoadLanguage(const tinyxml2::XMLElement* entry);
    enum class FirstLine { Read, NotOpened, TooLong };
    // The first line of a text file without its line end, read no further than
    // maxConstraintsLine bytes; *line is set only when it was read.
    static FirstLine ReadFirstLine(const std::string& path, std::string* line);

    std::string configurationFilePath;
    IKovraKeywordDetectorLogger* logger;
    std::map<uint16_t, LanguageConfiguration> languages;
    std::string directory;
    std::string constraints;
    uint16_t cachedModelLanguage = 0xFFFF;
    std::vector<uint8_t> cachedModel;
    // 0xFFFF is also a valid language identifier, so emptiness is tracked on its own.
    bool cachedModelPresent = false;
};
