#include <windows.h>

#include <cstring>

#include "adapter/KovraKeywordDetectorAdapterImpl.h"

namespace {

constexpr uint32_t minimumResultSize = 60;

// Offsets in the hardware's detection block (little-endian unless noted).
constexpr size_t keywordStartOffset = 28;
constexpr size_t keywordEndOffset = 36;
constexpr size_t keywordIdOffset = 48;
constexpr size_t kpdScoreOffset = 52;  // big-endian

// The 64-bit fields sit on 4-byte boundaries only, so they are copied out rather than dereferenced.
template <typename Value>
Value Get(const uint8_t* block, size_t offset) {
    Value value{};
    std::memcpy(&value, block + offset, sizeof(value));
    return value;
}

uint16_t GetBigEndian16(const uint8_t* block, size_t offset) {
    return static_cast<uint16_t>((block[offset] << 8) | block[offset + 1]);
}

}  // namespace

HRESULT KovraKeywordDetectorAdapterImpl::ParseDetectionResultData(IStream* ModelData,
                                                                  const SOUNDDETECTOR_PATTERNHEADER* ResultData,
                                                                  int32_t* KeywordId, uint16_t* LangId,
                                                                  BOOL* UserMatched, uint64_t* KeywordStart,
                                                                  uint64_t* KeywordEnd) {
    logger->Log(4, 0, "[ParseDetectionResultData] Entry.");
    if (KeywordId == nullptr || LangId == nullptr || UserMatched == nullptr || KeywordStart == nullptr ||
        KeywordEnd == nullptr) {
        logger->Log(1, 0, "[ParseDetectionResultData] Validation error, one or more of the output parameters is null.");
        return E_POINTER;
    }
    logger->LogFormatted(4, 0, "[ParseDetectionResultData] Language Id: %d.", static_cast<int>(armedLangId));
    if (ModelData == nullptr || ResultData == nullptr) {
        logger->Log(1, 0, "[ParseDetectionResultData] Validation error, one or more of the input parameters is null.");
        return E_POINTER;
    }

    const uint32_t size = ResultData->Size;
    if (!IsEqualGUID(ResultData->PatternType, patternType) || size < minimumResultSize) {
        logger->LogFormatted(1, 0,
                             "[ParseDetectionResultData] Validation error, expected result data size: %d, actual size "
                             ": %lu.",
                             static_cast<int>(minimumResultSize), static_cast<unsigned long>(size));
        return E_INVALIDARG;
    }

    const auto* block = reinterpret_cast<const uint8_t*>(ResultData);
    const auto keywordIdFw = Get<uint16_t>(block, keywordIdOffset);
    const uint16_t kpdScore = GetBigEndian16(block, kpdScoreOffset);
    logger->LogFormatted(5, 0, "[ParseDetectionResultData] KeywordIdFw (%u), KPD score (%u).",
                         static_cast<unsigned>(keywordIdFw), static_cast<unsigned>(kpdScore));

    *LangId = armedLangId;
    if (keywordIdFw == offeredKeywordId) {
        *KeywordId = offeredKeywordId;
    } else {
        *KeywordId = 0;
        logger->LogFormatted(3, 0, "[ParseDetectionResultData] Invalid KeywordId: %u.",
                             static_cast<unsigned>(keywordIdFw));
    }

    if (userModelArmed) {
        *UserMatched = TRUE;
        logger->Log(4, 0, "[ParseDetectionResultData] User matched for the user model.");
    } else {
        *UserMatched = FALSE;
        logger->Log(4, 0, "[ParseDetectionResultData] User matched for the user independent model.");
    }

    const auto keywordStart = Get<uint64_t>(block, keywordStartOffset);
    const auto keywordEnd = Get<uint64_t>(block, keywordEndOffset);
    *KeywordStart = keywordStart;
    *KeywordEnd = keywordEnd;
    logger->LogFormatted(5, 0, "[ParseDetectionResultData] Keyword start (%llu), keyword end (%llu).",
                         static_cast<unsigned long long>(keywordStart), static_cast<unsigned long long>(keywordEnd));

    logger->Log(4, 0, "[ParseDetectionResultData] Exit, success.");
    return S_OK;
}
