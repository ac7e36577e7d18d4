#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "configuration/ConfigurationReader.h"
#include "support/CapturingLogger.h"
#include "support/ConfigurationFolder.h"

// A configuration folder and a reader over its configuration file, created on demand so a case
// can spoil the folder first.
class ReaderFixture : public ::testing::Test {
protected:
    ConfigurationFolder folder;
    CapturingLogger logger;
    std::unique_ptr<ConfigurationReader> reader;

    HRESULT Preload() {
        reader = std::make_unique<ConfigurationReader>(folder.ConfigurationPath(), &logger);
        return reader->PreloadConfiguration();
    }

    // Adds the languages with the folder's default files and writes the configuration.
    void Configure(std::initializer_list<uint32_t> ids) {
        for (const uint32_t id : ids) {
            ConfigurationFolder::Language language;
            language.id = id;
            folder.AddLanguage(language);
        }
        folder.WriteConfiguration();
    }

    // Replaces the first occurrence of a piece of the configuration file.
    void WriteSpoilt(const std::string& from, const std::string& to) {
        std::string xml = folder.ReadFile("configuration.xml");
        const size_t at = xml.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        xml.replace(at, from.size(), to);
        folder.WriteConfigurationXml(xml);
    }
};
