/*
 * Stores the path and the borrowed logger without reading a file; the language table stays empty
 * until PreloadConfiguration runs.
 */
#include "configuration/ConfigurationReader.h"

ConfigurationReader::ConfigurationReader(const std::string& configurationFilePath, IKovraKeywordDetectorLogger* logger)
    : configurationFilePath(configurationFilePath), logger(logger) {}

ConfigurationReader::~ConfigurationReader() = default;

void ConfigurationReader::ClearPredefinedModelCache() {
    cachedModelLanguage = 0xFFFF;
    cachedModelPresent = false;
    cachedModel.clear();
}
