/*
 * Builds a temporary folder with a configuration for tests and deletes it again on destruction.
 * The constructor creates the folder and a constraints file. Adding a language writes its model
 * and threshold files at once and remembers the language, but the XML that refers to them appears
 * only when WriteConfiguration is called, so that call has to come after the last AddLanguage.
 */
#include "support/ConfigurationFolder.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// The time stamp separates test processes and the counter separates folders within one process.
// The stamp stays fixed during the loop, so it is the counter that gives each attempt a new name.
std::filesystem::path UniqueFolder() {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = std::filesystem::temp_directory_path() /
                                          ("kovra-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
        // False means the name is already taken, and the next number is tried. Other errors throw
        // from here.
        if (std::filesystem::create_directory(candidate)) {
            return candidate;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

}  // namespace

ConfigurationFolder::ConfigurationFolder() : folder(UniqueFolder()) {
    WriteFile("constraints.txt", constraintsLine + "\n");
}

ConfigurationFolder::~ConfigurationFolder() {
    // The overload with an error code is used because an exception leaving a destructor would end
    // the test program.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void ConfigurationFolder::AddLanguage(const Language& language) {
    languages.push_back(language);
    for (const std::string& name :
         {KeyphraseFile(language.id), AcousticFile(language.id), ZnormFile(language.id), FwBlobFile(language.id)}) {
        // The content is derived from the file name, so a test can work out what a given file
        // holds.
        WriteFile(name, ContentOf(name));
    }
    WriteFile(PredefinedThresholdFile(language.id), language.predefinedThreshold);
    WriteFile(UserThresholdFile(language.id), language.userThreshold);
}

// Values go into the XML without escaping, so file names and thresholds must not contain
// characters such as & or <. The element gives bare file names; the folder is named once, in the
// root element.
std::string ConfigurationFolder::LanguageElement(const Language& language) {
    const uint32_t id = language.id;
    std::ostringstream xml;
    xml << "  <language id=\"" << id << "\" qualityThreshold=\"" << language.qualityThreshold << "\">\n"
        << "    <keyphraseModel>" << KeyphraseFile(id) << "</keyphraseModel>\n"
        << "    <acousticModel>" << AcousticFile(id) << "</acousticModel>\n"
        << "    <znormPopulation>" << ZnormFile(id) << "</znormPopulation>\n"
        << "    <fwBlob>" << FwBlobFile(id) << "</fwBlob>\n"
        << "    <preDefinedKpdSensitivity>" << PredefinedThresholdFile(id) << "</preDefinedKpdSensitivity>\n"
        << "    <userDefinedKpdSensitivity>" << UserThresholdFile(id) << "</userDefinedKpdSensitivity>\n"
        << "  </language>\n";
    return xml.str();
}

std::string ConfigurationFolder::RootOpening() const {
    return "<configuration directory=\"" + Directory() + "\" constraints=\"" + ConstraintsPath() + "\">\n";
}

std::string ConfigurationFolder::ConfigurationXml() const {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + RootOpening();
    for (const Language& language : languages) {
        xml += LanguageElement(language);
    }
    xml += "</configuration>\n";
    return xml;
}

// The constraints file is written again so that a constraintsLine changed since construction
// reaches the disk along with the XML.
void ConfigurationFolder::WriteConfiguration() {
    WriteFile("constraints.txt", constraintsLine + "\n");
    WriteConfigurationXml(ConfigurationXml());
}

void ConfigurationFolder::WriteConfigurationXml(const std::string& xml) { WriteFile("configuration.xml", xml); }

void ConfigurationFolder::WriteFile(const std::string& name, const std::string& content) const {
    // Binary mode keeps "\n" as one byte on Windows too, and truncation makes a repeated write
    // replace the old content.
    std::ofstream file(folder / name, std::ios::binary | std::ios::trunc);
    file << content;
    // Also catches a file that could not be opened, because writing to such a stream sets its fail
    // state.
    if (!file) {
        throw std::runtime_error("cannot write " + name);
    }
}

// Removing a file that does not exist is not an error.
void ConfigurationFolder::RemoveFile(const std::string& name) const { std::filesystem::remove(folder / name); }

// A missing file gives an empty string, the same result as an empty file, so this cannot be used
// to test whether a file exists.
std::string ConfigurationFolder::ReadFile(const std::string& name) const {
    std::ifstream file(folder / name, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}
