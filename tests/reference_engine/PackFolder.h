#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A copy of a language pack in a temporary folder, with a configuration file whose "directory"
// and "constraints" name that folder by absolute path, so the adapter finds the pack whatever
// the working directory (also under Wine). Cases may spoil the copy's files.
class PackFolder {
public:
    explicit PackFolder(const std::filesystem::path& pack);
    ~PackFolder();
    PackFolder(const PackFolder&) = delete;
    PackFolder& operator=(const PackFolder&) = delete;

    std::string ConfigurationPath() const { return (folder / "configuration.xml").string(); }

    // The file that a child element of the language entry names, e.g. "keyphraseModel".
    std::string FileOf(const std::string& element) const;
    std::vector<uint8_t> Read(const std::string& element) const;
    void Write(const std::string& element, const std::vector<uint8_t>& bytes) const;

    // A threshold file's value in the adapter's 1/256 units, rounded half away from zero.
    int32_t ThresholdOf(const std::string& element) const;
    int32_t QualityThreshold() const;

private:
    std::filesystem::path folder;
    std::string languageElement;
};
