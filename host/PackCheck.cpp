/*
 * Walks a configuration's XML in document order, tries to open each file it names and stops at the
 * first that fails. An empty result also covers a configuration that cannot be loaded, so it does
 * not prove that the configuration is usable.
 */
#include "host/PackCheck.h"

#include <tinyxml2.h>

#include <filesystem>
#include <fstream>

namespace Kwd {

namespace {

// The adapter turns backslashes into the platform's separators; so does this check.
std::filesystem::path AsPath(std::string text) {
#if !defined(_WIN32)
    for (char& c : text) {
        c = c == '\\' ? '/' : c;
    }
#endif
    return std::filesystem::path(text);
}

bool Readable(const std::filesystem::path& path) {
    // The type is tested first because opening a folder as a stream can succeed on some platforms.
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
    // This path is used as written, not joined to the "directory" attribute as the language files
    // are.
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
        for (const tinyxml2::XMLElement* file = language->FirstChildElement(); file != nullptr;
             file = file->NextSiblingElement()) {
            const char* name = file->GetText();
            // An element without text names no file and is skipped.
            if (name != nullptr && !Readable(directory / AsPath(name))) {
                return (directory / AsPath(name)).lexically_normal().string();
            }
        }
    }
    return "";
}

}  // namespace Kwd
