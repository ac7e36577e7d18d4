#include <objbase.h>
#include <windows.h>

#include <cstring>
#include <limits>
#include <memory>

#include "adapter/KovraKeywordDetectorAdapterImpl.h"

namespace {

constexpr uint32_t patternHeaderSize = 44;
constexpr uint32_t patternSignature = 0xAA550001u;
constexpr int32_t unusedLimit = 0x7FFFFFFF;

// Fixed part of the arming block; offsets of the little-endian fields.
constexpr size_t sizeOffset = 0;
constexpr size_t patternTypeOffset = 4;
constexpr size_t signatureOffset = 20;
constexpr size_t thresholdOffset = 24;
constexpr size_t limitOffset = 28;
constexpr size_t modelSizeOffset = 40;

template <typename Value>
void Put(uint8_t* block, size_t offset, Value value) {
    std::memcpy(block + offset, &value, sizeof(value));
}

void PutGuid(uint8_t* block, size_t offset, const GUID& guid) {
    Put(block, offset, static_cast<uint32_t>(guid.Data1));
    Put(block, offset + 4, static_cast<uint16_t>(guid.Data2));
    Put(block, offset + 6, static_cast<uint16_t>(guid.Data3));
    std::memcpy(block + offset + 8, guid.Data4, sizeof(guid.Data4));
}

// Lays out offsets 0 to 43; offsets 32 and 36 stay zero.
void FillPatternHeader(uint8_t* block, uint32_t blockSize, const GUID& patternType, int32_t kpdThreshold,
                       uint32_t modelSize) {
    std::memset(block, 0, patternHeaderSize);
    Put(block, sizeOffset, blockSize);
    PutGuid(block, patternTypeOffset, patternType);
    Put(block, signatureOffset, patternSignature);
    Put(block, thresholdOffset, kpdThreshold);
    Put(block, limitOffset, unusedLimit);
    Put(block, modelSizeOffset, modelSize);
}

// A retrieval that answered a success code other than S_OK (S_FALSE from a short read) still
// produced no block, so the host must not read it as success.
HRESULT AsFailure(HRESULT result) { return FAILED(result) ? result : E_FAIL; }

}  // namespace

HRESULT KovraKeywordDetectorAdapterImpl::BuildArmingPatternData(
    IStream* ModelData, const KeywordDetectorAdapterImplementation::KeywordSelector* KeywordSelectors,
    uint32_t KeywordSelectorCount, SOUNDDETECTOR_PATTERNHEADER** PatternData) {
    logger->Log(4, 0, "[BuildArmingPatternData] Entry.");
    if (configurationInvalid) {
        logger->Log(2, 0, "[BuildArmingPatternData] Invalid configuration!");
        return E_FAIL;
    }
    if (ModelData == nullptr) {
        logger->Log(1, 0, "[BuildArmingPatternData] Validation error, user model data is null.");
        return E_POINTER;
    }
    if (KeywordSelectors == nullptr || KeywordSelectorCount == 0) {
        logger->Log(1, 0, "[BuildArmingPatternData] Validation error, keyword selectors are null.");
        return E_POINTER;
    }
    if (KeywordSelectorCount > 1) {
        logger->LogFormatted(1, 0,
                             "[BuildArmingPatternData] Validation error, supported number of keyword selectors: %d, "
                             "actual number of keyword selectors: %lu.",
                             1, static_cast<unsigned long>(KeywordSelectorCount));
        return E_INVALIDARG;
    }
    if (PatternData == nullptr) {
        logger->Log(1, 0, "[BuildArmingPatternData] Validation error, pattern data is null.");
        return E_POINTER;
    }

    const KeywordDetectorAdapterImplementation::KeywordSelector selector = KeywordSelectors[0];
    logger->LogFormatted(4, 0, "[BuildArmingPatternData] Building package for language: %d.",
                         static_cast<int>(selector.LangId));
    if (selector.KeywordId != offeredKeywordId || !configurationReader->IsLanguageConfigured(selector.LangId)) {
        logger->LogFormatted(1, 0,
                             "[BuildArmingPatternData] Validation error, expected keyword ID: %d, actual keyword ID: "
                             "%d. Language ID: %d.",
                             static_cast<int>(offeredKeywordId), static_cast<int>(selector.KeywordId),
                             static_cast<int>(selector.LangId));
        return E_INVALIDARG;
    }

    uint8_t* rawModel = nullptr;
    uint32_t modelSize = 0;
    bool userModel = false;
    if (FAILED(CheckIStreamForUserModel(ModelData))) {
        logger->Log(4, 0, "[BuildArmingPatternData] Using predefined model.");
        const HRESULT result = configurationReader->GetPredefinedModel(selector.LangId, &rawModel, &modelSize);
        if (result != S_OK) {
            delete[] rawModel;
            logger->Log(1, 0, "[BuildArmingPatternData] Failed to get predefined model.");
            return AsFailure(result);
        }
    } else {
        logger->Log(4, 0, "[BuildArmingPatternData] Using user model.");
        const HRESULT result = GetUserModelFromIStream(ModelData, &rawModel, &modelSize);
        if (result != S_OK) {
            delete[] rawModel;
            logger->Log(1, 0, "[BuildArmingPatternData] Failed to get user model.");
            return AsFailure(result);
        }
        logger->LogFormatted(5, 0, "[BuildArmingPatternData] Dynamic model data size: %lu.",
                             static_cast<unsigned long>(modelSize));
        userModel = true;
    }
    const std::unique_ptr<uint8_t[]> model(rawModel);
    userModelArmed = userModel;

    KOVRA_WOV_DETECTION_PARAMETERS detection{};
    configurationReader->GetDetectionParameters(selector.LangId, &detection);
    const int32_t kpdThreshold = userModel ? detection.UserDefinedKpdThreshold : detection.PredefinedKpdThreshold;

    // The block's size field is 32 bits: a model that leaves no room for the header cannot be armed.
    if (modelSize > std::numeric_limits<uint32_t>::max() - patternHeaderSize) {
        logger->LogFormatted(1, 0, "[BuildArmingPatternData] Model data size %lu is too large for pattern data.",
                             static_cast<unsigned long>(modelSize));
        return E_OUTOFMEMORY;
    }
    const uint32_t blockSize = patternHeaderSize + modelSize;
    auto* block = static_cast<uint8_t*>(CoTaskMemAlloc(blockSize));
    if (block == nullptr) {
        logger->Log(1, 0, "[BuildArmingPatternData] Failed to allocate memory for pattern data.");
        return E_OUTOFMEMORY;
    }

    logger->LogFormatted(5, 0,
                         "[BuildArmingPatternData] Detection parameters: Quality threshold(%u), KPD(%u), "
                         "model_size(%u).",
                         static_cast<unsigned>(detection.QualityThreshold), static_cast<unsigned>(kpdThreshold),
                         static_cast<unsigned>(modelSize));
    FillPatternHeader(block, blockSize, patternType, kpdThreshold, modelSize);

    if (modelSize != 0) {
        if (!model) {
            logger->Log(1, 0, "[BuildArmingPatternData] Failed to copy model data to pattern structure.");
            CoTaskMemFree(block);
            return E_FAIL;
        }
        std::memcpy(block + patternHeaderSize, model.get(), modelSize);
    }

    *PatternData = reinterpret_cast<SOUNDDETECTOR_PATTERNHEADER*>(block);
    armedLangId = selector.LangId;
    logger->Log(4, 0, "[BuildArmingPatternData] Exit, success.");
    return S_OK;
}
