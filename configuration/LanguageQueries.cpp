// Log texts in this file are contract: hosts and tests match them character for character, typos included.
#include <cstring>
#include <memory>
#include <new>

#include "common/LogLevel.h"
#include "common/LogLine.h"
#include "configuration/ConfigurationReader.h"

namespace {

constexpr int flag = 1;

}  // namespace

// Callers ask only for configured languages; any other is refused without touching the outputs.

HRESULT ConfigurationReader::GetEnrollmentParameters(uint16_t langId, EnrollmentParameters* parameters) {
    // Runs before the lookup, so even a refused language empties the cache and the next
    // GetPredefinedModel reads its file again.
    ClearPredefinedModelCache();
    const auto entry = languages.find(langId);
    if (entry == languages.end()) {
        return E_INVALIDARG;
    }
    const LanguageConfiguration& language = entry->second;

    struct Image {
        const std::string* fileName;
        std::unique_ptr<uint8_t[]>* target;
    };
    const Image images[] = {
        {&language.keyphraseModel, &parameters->keyphraseModel},
        {&language.acousticModel, &parameters->acousticModel},
        {&language.znormPopulation, &parameters->znormPopulation},
    };
    // Stops at the first file that fails; images stored before it stay in parameters, so a failed
    // result can leave new images beside former ones.
    for (const Image& image : images) {
        uint8_t* buffer = nullptr;
        const HRESULT result = LoadFile(directory, *image.fileName, &buffer, nullptr);
        if (FAILED(result)) {
            return result;
        }
        // The target takes over the new[] array from LoadFile and frees the one it held.
        image.target->reset(buffer);
    }
    return S_OK;
}

void ConfigurationReader::GetDetectionParameters(uint16_t langId, KOVRA_WOV_DETECTION_PARAMETERS* parameters) const {
    const auto entry = languages.find(langId);
    if (entry == languages.end()) {
        return;
    }
    const LanguageConfiguration& language = entry->second;
    // Both KPD values were converted when the configuration was loaded: a threshold file holding
    // 0.5 gives 128 here. The quality threshold is the XML number itself.
    parameters->PredefinedKpdThreshold = language.preDefinedKpdSensitivity;
    parameters->UserDefinedKpdThreshold = language.userDefinedKpdSensitivity;
    parameters->QualityThreshold = static_cast<uint32_t>(language.qualityThreshold);
}

HRESULT ConfigurationReader::GetPredefinedModel(uint16_t langId, uint8_t** modelBuffer, uint32_t* modelSize) {
    const auto entry = languages.find(langId);
    if (entry == languages.end()) {
        return E_INVALIDARG;
    }

    // A hit hands out a fresh copy, so the caller can free its array while the cache keeps its
    // own.
    if (cachedModelPresent && cachedModelLanguage == langId) {
        *modelBuffer = new (std::nothrow) uint8_t[cachedModel.size()];
        *modelSize = static_cast<uint32_t>(cachedModel.size());
        if (*modelBuffer == nullptr) {
            logger->Log(LogLevel::Unusable, flag, LogLine<"[GetPredefinedModel] Failed to copy predefined model.">());
            return E_FAIL;
        }
        std::memcpy(*modelBuffer, cachedModel.data(), cachedModel.size());
        return S_OK;
    }

    // Emptied before the file is read, so a failed load leaves no model behind, neither the former
    // language's nor a partial one.
    ClearPredefinedModelCache();
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    const HRESULT result = LoadFile(directory, entry->second.fwBlob, &buffer, &size);
    if (FAILED(result)) {
        return result;
    }
    // Frees the array if caching fails below; the caller receives it only once the cache holds its
    // copy.
    std::unique_ptr<uint8_t[]> loaded(buffer);

    try {
        cachedModel.assign(loaded.get(), loaded.get() + size);
    } catch (const std::bad_alloc&) {
        ClearPredefinedModelCache();
        logger->Log(LogLevel::Unusable, flag, LogLine<"[GetPredefinedModel] Failed to cache predefined model.">());
        return E_FAIL;
    }
    // Set only after the bytes are in place, because these two fields alone decide whether the
    // next call is a hit.
    cachedModelLanguage = langId;
    cachedModelPresent = true;
    *modelBuffer = loaded.release();
    *modelSize = size;
    return S_OK;
}
