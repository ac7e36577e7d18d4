// Log texts in this file are contract: hosts and tests match them character for character, typos included.
#include <tinyxml2.h>

#include <exception>
#include <string>
#include <utility>

#include "common/LogLevel.h"
#include "common/LogLine.h"
#include "configuration/ConfigurationReader.h"

namespace {

constexpr LogLevel::Value level = LogLevel::Unusable;
constexpr int flag = 1;

// The text of an entry's first child of this name, or null when there is no such child or it
// holds no text: an empty file name could only open the folder itself.
const char* ChildText(const tinyxml2::XMLElement* entry, const char* name) {
    // GetText also gives null when the element begins with a nested element instead of text.
    const tinyxml2::XMLElement* child = entry->FirstChildElement(name);
    return child == nullptr ? nullptr : child->GetText();
}

}  // namespace

// Runs LoadConfiguration and turns whatever it throws, such as a string running out of memory,
// into a log line and E_FAIL, so no exception reaches the caller. Members filled before the throw
// keep their values.
HRESULT ConfigurationReader::PreloadConfiguration() {
    try {
        return LoadConfiguration();
    } catch (const std::exception& exception) {
        logger->Log(level, flag,
                    std::string("[PreloadConfiguration] Unexpected exception! Message: ") + exception.what());
    } catch (...) {
        logger->Log(level, flag, LogLine<"[PreloadConfiguration] Unknown exception occurred!">());
    }
    return E_FAIL;
}

// The order matters: directory has to be set before the language entries are read, because
// LoadLanguage opens their threshold files in that folder.
HRESULT ConfigurationReader::LoadConfiguration() {
    // Entities are translated, so &amp; in a file name reads as &. Whitespace within text is kept,
    // so blanks around a file name in the XML become part of the name.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.LoadFile(configurationFilePath.c_str()) != tinyxml2::XML_SUCCESS) {
        logger->LogFormatted(level, flag, "[PreloadConfiguration] Failed to load configuration file: %s. Status: %s.",
                             configurationFilePath.c_str(), document.ErrorName());
        return E_FAIL;
    }

    // The root is taken by position; its element name is not checked.
    const tinyxml2::XMLElement* root = document.FirstChildElement();
    if (root == nullptr) {
        logger->LogFormatted(level, flag, "[PreloadConfiguration] Failed to load root element of DOM.");
        return E_FAIL;
    }

    const char* directoryText = root->Attribute("directory");
    if (directoryText == nullptr) {
        logger->Log(level, flag, LogLine<"[PreloadConfiguration] Failed to get model directory XML attribute.">());
        return E_FAIL;
    }
    directory = directoryText;

    const char* constraintsPath = root->Attribute("constraints");
    if (constraintsPath == nullptr) {
        logger->Log(level, flag, LogLine<"[PreloadConfiguration] Failed to get platform constraints XML attribute.">());
        return E_FAIL;
    }
    // Unlike the model and threshold files, this path is opened as written, without being joined
    // to directory. A first line of 65536 bytes still passes and one of 65537 is refused; an empty
    // file counts as read and gives an empty text.
    switch (ReadFirstLine(constraintsPath, &constraints)) {
    case FirstLine::Read:
        break;
    case FirstLine::NotOpened:
        logger->Log(level, flag, LogLine<"[PreloadConfiguration] Failed to open platform constraints file.">());
        return E_FAIL;
    case FirstLine::TooLong:
        logger->LogFormatted(level, flag,
                             "[PreloadConfiguration] Failed to read platform constraints file, its first line is "
                             "longer than %u bytes.",
                             static_cast<unsigned>(maxConstraintsLine));
        return E_FAIL;
    }

    // Cleared only once the root attributes and the constraints line are in, so an earlier failure
    // leaves the former table, while a failing entry leaves the languages stored before it.
    languages.clear();
    // Each child element of the root is treated as a language, whatever its name; comments between
    // them are skipped.
    for (const tinyxml2::XMLElement* entry = root->FirstChildElement(); entry != nullptr;
         entry = entry->NextSiblingElement()) {
        const HRESULT result = LoadLanguage(entry);
        if (FAILED(result)) {
            return result;
        }
    }
    return S_OK;
}

// Fills a local LanguageConfiguration and stores it as the last step, so a failing entry adds
// nothing to the table. Model files are only named here and get opened by later queries, but
// threshold files are read now.
HRESULT ConfigurationReader::LoadLanguage(const tinyxml2::XMLElement* entry) {
    unsigned id = 0;
    const tinyxml2::XMLError idStatus = entry->QueryUnsignedAttribute("id", &id);
    if (idStatus != tinyxml2::XML_SUCCESS) {
        // With no identifier to report, the log gives the number of stored languages plus one: 3
        // when two are already in the table.
        logger->LogFormatted(
            level, flag, "[PreloadConfiguration] Failed to query ID attribute for language: %d. XML parser status: %d.",
            static_cast<int>(languages.size() + 1), static_cast<int>(idStatus));
        return E_FAIL;
    }

    LanguageConfiguration language;
    // This threshold is an integer attribute of the entry itself, and a missing or non-numeric one
    // fails the whole load.
    if (entry->QueryIntAttribute("qualityThreshold", &language.qualityThreshold) != tinyxml2::XML_SUCCESS) {
        logger->Log(level, flag, LogLine<"[PreloadConfiguration] Failed to get quality threshold XML element.">());
        return E_FAIL;
    }

    struct ModelName {
        const char* element;
        std::string* name;
        const char* missing;
    };
    // The rows point into the local language object, so it may be moved from only after both loops
    // are done. Row order decides which missing element is logged when several are absent.
    const ModelName modelNames[] = {
        {"keyphraseModel", &language.keyphraseModel,
         "[PreloadConfiguration] Failed to get keyphrase model XML element."},
        {"acousticModel", &language.acousticModel, "[PreloadConfiguration] Failed to get acoustic model XML element."},
        {"znormPopulation", &language.znormPopulation,
         "[PreloadConfiguration] Failed to get normalization XML element."},
        {"fwBlob", &language.fwBlob, "[PreloadConfiguration] Failed to get predefined model XML element."},
    };
    for (const ModelName& model : modelNames) {
        const char* text = ChildText(entry, model.element);
        if (text == nullptr) {
            logger->Log(level, flag, model.missing);
            return E_FAIL;
        }
        *model.name = text;
    }

    struct ThresholdName {
        const char* element;
        int32_t* threshold;
        const char* missing;
    };
    const ThresholdName thresholdNames[] = {
        {"preDefinedKpdSensitivity", &language.preDefinedKpdSensitivity,
         "[PreloadConfiguration] Failed to get predefined KPD threshold XML element."},
        {"userDefinedKpdSensitivity", &language.userDefinedKpdSensitivity,
         "[PreloadConfiguration] Failed to get user defined kpd sensitivity XML element."},
    };
    // These elements hold file names, not numbers: a named file containing 1.25 stores 320, in
    // units of 1/256.
    for (const ThresholdName& threshold : thresholdNames) {
        const char* text = ChildText(entry, threshold.element);
        if (text == nullptr) {
            logger->Log(level, flag, threshold.missing);
            return E_FAIL;
        }
        if (FAILED(ReadThresholdFile(directory, text, threshold.threshold))) {
            // ReadThresholdFile has already logged its own reason, so one failure yields two
            // lines, the specific one first.
            logger->Log(level, flag, LogLine<"[PreloadConfiguration] Failed to read threshold file.">());
            return E_FAIL;
        }
    }

    // The first entry for an identifier stays; a later one was read in full and is dropped.
    languages.emplace(static_cast<uint16_t>(id & 0xFFFFu), std::move(language));
    // Also returned for a dropped duplicate, so a repeated identifier does not stop the load.
    // Identifiers are compared by their low 16 bits: 66569 (0x10409) falls on the same key as
    // 0x0409.
    return S_OK;
}
