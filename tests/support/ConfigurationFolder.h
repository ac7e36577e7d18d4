#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A temporary folder holding a configuration file, its constraints file and, per language,
// four model files and two threshold files. Cases spoil single files to show a fault.
class ConfigurationFolder {
public:
    struct Language {
        uint32_t id = 1033;
        std::string qualityThreshold = "30";
        std::string predefinedThreshold = "2.0";  // threshold file contents
        std::string userThreshold = "1.5";
    };

    ConfigurationFolder();
    ~ConfigurationFolder();
    ConfigurationFolder(const ConfigurationFolder&) = delete;
    ConfigurationFolder& operator=(const ConfigurationFolder&) = delete;

    // Adds a language and writes its model and threshold files (contents from the names below).
    void AddLanguage(const Language& language);
    // Writes the configuration file for the languages added, in the order added.
    void WriteConfiguration();
    // The configuration file that WriteConfiguration writes, for cases that spoil a part of it.
    std::string ConfigurationXml() const;
    // Writes the configuration file verbatim (for malformed cases).
    void WriteConfigurationXml(const std::string& xml);

    void WriteFile(const std::string& name, const std::string& content) const;
    void RemoveFile(const std::string& name) const;
    std::string ReadFile(const std::string& name) const;

    std::string ConfigurationPath() const { return PathOf("configuration.xml"); }
    std::string ConstraintsPath() const { return PathOf("constraints.txt"); }
    std::string Directory() const { return folder.string(); }
    std::string PathOf(const std::string& name) const { return (folder / name).string(); }

    // File names and contents used for a language.
    static std::string KeyphraseFile(uint32_t id) { return "keyphrase_" + std::to_string(id) + ".bin"; }
    static std::string AcousticFile(uint32_t id) { return "acoustic_" + std::to_string(id) + ".bin"; }
    static std::string ZnormFile(uint32_t id) { return "znorm_" + std::to_string(id) + ".bin"; }
    static std::string FwBlobFile(uint32_t id) { return "fwblob_" + std::to_string(id) + ".bin"; }
    static std::string PredefinedThresholdFile(uint32_t id) { return "predefined_" + std::to_string(id) + ".txt"; }
    static std::string UserThresholdFile(uint32_t id) { return "user_" + std::to_string(id) + ".txt"; }
    static std::string ContentOf(const std::string& fileName) { return "image of " + fileName; }

    // The language entry element as WriteConfiguration writes it.
    static std::string LanguageElement(const Language& language);
    // The root element's opening tag with this folder's attributes.
    std::string RootOpening() const;

    std::string constraintsLine = "maxPackageBytes=65536";

private:
    std::filesystem::path folder;
    std::vector<Language> languages;
};
