/*
 * Parses a pack configuration with TinyXML-2 and follows the file names in it to the disk. One
 * part looks for the first named file that cannot be read, another lists the model files of one
 * language, and a third takes the key phrases out of the keyphrase models. Each call loads the XML
 * afresh and keeps nothing between calls, and a configuration that does not load gives an empty
 * result, not an exception. The two families resolve relative paths differently: the file checks
 * start from the current folder, the phrase lookup from the configuration's own folder.
 */
#include "host/PackCheck.h"

#include <tinyxml2.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "formats/EngineImage.h"

namespace Kwd {

namespace {

// The adapter turns backslashes into the platform's separators; so does this check.
std::filesystem::path AsPath(std::string text) {
#if !defined(_WIN32)
    // The text is taken by value, so the separators are changed in a copy: "en\model.bin" becomes
    // "en/model.bin".
    for (char& c : text) {
        c = c == '\\' ? '/' : c;
    }
#endif
    return std::filesystem::path(text);
}

// Tests the kind of file first, because opening a folder as a stream can succeed on some
// platforms. The error_code overload makes a missing path a plain false, not an exception.
bool Readable(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && std::ifstream(path, std::ios::binary).good();
}

}  // namespace

std::string FirstUnreadableFile(const std::string& configurationPath) {
    tinyxml2::XMLDocument document;
    if (document.LoadFile(configurationPath.c_str()) != tinyxml2::XML_SUCCESS) {
        return "";
    }
    const tinyxml2::XMLElement* root = document.RootElement();
    if (root == nullptr) {
        return "";
    }
    const char* directoryText = root->Attribute("directory");
    // The constraints file is looked up as written, without the "directory" attribute in front,
    // and is checked first, so it is reported even when that attribute is absent.
    if (const char* constraints = root->Attribute("constraints");
        constraints != nullptr && !Readable(AsPath(constraints))) {
        return constraints;
    }
    if (directoryText == nullptr) {
        return "";
    }
    const std::filesystem::path directory = AsPath(directoryText);
    for (const tinyxml2::XMLElement* language = root->FirstChildElement(); language != nullptr;
         language = language->NextSiblingElement()) {
        // Element names are not looked at: the text of each grandchild of the root counts as a
        // file name, and elements without text are passed over.
        for (const tinyxml2::XMLElement* file = language->FirstChildElement(); file != nullptr;
             file = file->NextSiblingElement()) {
            const char* name = file->GetText();
            if (name != nullptr && !Readable(directory / AsPath(name))) {
                // If the name is an absolute path, the / operator drops the directory and keeps
                // the name alone.
                return (directory / AsPath(name)).lexically_normal().string();
            }
        }
    }
    return "";
}

// The first entry with a matching id decides: its list is returned even when it is empty, and
// later entries with the same id are not read. A role without an element or without text is left
// out, so callers must search by role, not by position.
std::vector<PackFile> LanguageFiles(const std::string& configurationPath, uint16_t language) {
    tinyxml2::XMLDocument document;
    if (document.LoadFile(configurationPath.c_str()) != tinyxml2::XML_SUCCESS || document.RootElement() == nullptr) {
        return {};
    }
    const tinyxml2::XMLElement* root = document.RootElement();
    const char* directoryText = root->Attribute("directory");
    const std::filesystem::path directory = AsPath(directoryText != nullptr ? directoryText : "");
    for (const tinyxml2::XMLElement* entry = root->FirstChildElement(); entry != nullptr;
         entry = entry->NextSiblingElement()) {
        unsigned id = 0;
        // The adapter keeps the low 16 bits of the identifier.
        if (entry->QueryUnsignedAttribute("id", &id) != tinyxml2::XML_SUCCESS || (id & 0xFFFFu) != language) {
            continue;
        }
        std::vector<PackFile> files;
        const std::pair<const char*, const char*> roles[] = {{"keyphraseModel", "keyphrase model"},
                                                             {"acousticModel", "acoustic model"},
                                                             {"znormPopulation", "ZNorm population"},
                                                             {"fwBlob", "predefined model"}};
        for (const auto& [element, role] : roles) {
            const tinyxml2::XMLElement* child = entry->FirstChildElement(element);
            const char* name = child != nullptr ? child->GetText() : nullptr;
            if (name != nullptr) {
                // Relative paths are taken against the current folder, as the adapter takes them.
                std::error_code error;
                const std::filesystem::path path = std::filesystem::absolute(directory / AsPath(name), error);
                // The name keeps its configured spelling, backslashes included, because
                // LoadFailure in PackDamage.cpp compares it with the name in a log line. If the
                // absolute path cannot be formed, the joined path is used instead.
                files.push_back({role, name, (error ? directory / AsPath(name) : path).lexically_normal().string()});
            }
        }
        return files;
    }
    return {};
}

}  // namespace Kwd

namespace Kwd {

std::vector<KeyPhrase> KeyPhrases(const std::string& configurationPath) {
    std::vector<KeyPhrase> phrases;
    tinyxml2::XMLDocument document;
    if (document.LoadFile(configurationPath.c_str()) != tinyxml2::XML_SUCCESS || document.RootElement() == nullptr) {
        return phrases;
    }
    const tinyxml2::XMLElement* root = document.RootElement();
    const char* directoryText = root->Attribute("directory");
    const std::filesystem::path directory =
        std::filesystem::path(configurationPath).parent_path() / AsPath(directoryText != nullptr ? directoryText : ".");
    for (const tinyxml2::XMLElement* language = root->FirstChildElement("language"); language != nullptr;
         language = language->NextSiblingElement("language")) {
        KeyPhrase entry;
        // UnsignedAttribute gives 0 for a missing or unreadable id, and the cast keeps the low 16
        // bits, as in LanguageFiles.
        entry.language = static_cast<uint16_t>(language->UnsignedAttribute("id"));
        const tinyxml2::XMLElement* model = language->FirstChildElement("keyphraseModel");
        if (model != nullptr && model->GetText() != nullptr) {
            std::ifstream file(directory / AsPath(model->GetText()), std::ios::binary);
            // A file that cannot be opened yields an empty image here. The extra parentheses
            // around the first iterator keep the line from being parsed as a function declaration.
            const std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            const std::span<const uint8_t> text = KovraFormats::FindEngineImageChunk(image, "PHRS");
            // The chunk is a span, not a copy, so its text is assigned to the phrase while the
            // image is still in scope.
            entry.phrase.assign(text.begin(), text.end());
        }
        // Added even without a phrase, so that the result has one entry for each language element.
        phrases.push_back(entry);
    }
    return phrases;
}

std::string PhraseToSay(const std::string& configurationPath, uint16_t language) {
    for (const KeyPhrase& entry : KeyPhrases(configurationPath)) {
        // Entries with an empty phrase are skipped, so a later entry for the same language can
        // still supply one.
        if (entry.language == language && !entry.phrase.empty()) {
            return "\"" + entry.phrase + "\"";
        }
    }
    return "the key phrase";
}

}  // namespace Kwd
