// Log texts in this file are contract: hosts and tests match them character for character, typos included.
#include <windows.h>

#include <span>

#include "adapter/KovraKeywordDetectorAdapterImpl.h"
#include "common/LogLevel.h"
#include "common/LogLine.h"
#include "formats/DetectionResult.h"

using KovraFormats::kResultBlockSize;

// Turns a detector's result block into the keyword id, language, user match and keyword positions
// a host asks for. The checks run in a fixed order (output pointers, input pointers, then pattern
// type and size), and outputs are written only after all have passed, so a failed call leaves them
// untouched. Only the keyword id, the score and the two positions come from the block. Language
// and user match come from armedLangId and userModelArmed, which this method only reads, so they
// describe what the adapter holds at the time of the call.
HRESULT KovraKeywordDetectorAdapterImpl::ParseDetectionResultData(IStream* ModelData,
                                                                  const SOUNDDETECTOR_PATTERNHEADER* ResultData,
                                                                  int32_t* KeywordId, uint16_t* LangId,
                                                                  BOOL* UserMatched, uint64_t* KeywordStart,
                                                                  uint64_t* KeywordEnd) {
    logger->Log(LogLevel::Flow, 0, LogLine<"[ParseDetectionResultData] Entry.">());
    if (KeywordId == nullptr || LangId == nullptr || UserMatched == nullptr || KeywordStart == nullptr ||
        KeywordEnd == nullptr) {
        logger->Log(
            LogLevel::Failure, 0,
            LogLine<"[ParseDetectionResultData] Validation error, one or more of the output parameters is null.">());
        return E_POINTER;
    }
    logger->LogFormatted(LogLevel::Flow, 0, "[ParseDetectionResultData] Language Id: %d.",
                         static_cast<int>(armedLangId));
    // ModelData is only compared with null, so an empty stream passes.
    if (ModelData == nullptr || ResultData == nullptr) {
        logger->Log(
            LogLevel::Failure, 0,
            LogLine<"[ParseDetectionResultData] Validation error, one or more of the input parameters is null.">());
        return E_POINTER;
    }

    // The header's own Size is the only length known here; the caller must supply a block that
    // really has that many bytes.
    const uint32_t size = ResultData->Size;
    // A foreign pattern type and a short block share one message and one result, so the logged
    // actual size may well equal the expected one. A larger block passes, but only its first
    // kResultBlockSize bytes are read.
    if (!IsEqualGUID(ResultData->PatternType, patternType) || size < kResultBlockSize) {
        logger->LogFormatted(LogLevel::Failure, 0,
                             "[ParseDetectionResultData] Validation error, expected result data size: %d, actual size "
                             ": %lu.",
                             static_cast<int>(kResultBlockSize), static_cast<unsigned long>(size));
        return E_INVALIDARG;
    }

    // The size check above guarantees the whole block; its 64-bit fields are copied out, never dereferenced.
    const KovraFormats::ResultBlockFields fields = KovraFormats::ReadResultBlock(
        std::span<const uint8_t, kResultBlockSize>(reinterpret_cast<const uint8_t*>(ResultData), kResultBlockSize));
    const uint16_t keywordIdFw = fields.keywordId;
    // The score is only logged; no output or return value depends on it.
    const uint16_t kpdScore = fields.kpdScore;
    logger->LogFormatted(LogLevel::Detail, 0, "[ParseDetectionResultData] KeywordIdFw (%u), KPD score (%u).",
                         static_cast<unsigned>(keywordIdFw), static_cast<unsigned>(kpdScore));

    *LangId = armedLangId;
    // An unexpected id is not a failure: with offeredKeywordId 1, a block holding 5 yields
    // *KeywordId 0 and still S_OK. Callers have to test for 0, which VerifyUserKeyword rejects.
    if (keywordIdFw == offeredKeywordId) {
        *KeywordId = offeredKeywordId;
    } else {
        *KeywordId = 0;
        logger->LogFormatted(LogLevel::WorkedAround, 0, "[ParseDetectionResultData] Invalid KeywordId: %u.",
                             static_cast<unsigned>(keywordIdFw));
    }

    // The match follows from which kind of model was armed, not from anything in the block.
    if (userModelArmed) {
        *UserMatched = TRUE;
        logger->Log(LogLevel::Flow, 0, LogLine<"[ParseDetectionResultData] User matched for the user model.">());
    } else {
        *UserMatched = FALSE;
        logger->Log(LogLevel::Flow, 0,
                    LogLine<"[ParseDetectionResultData] User matched for the user independent model.">());
    }

    // Both positions are passed on as read, without conversion: 16000 and 24000 in the block come
    // out as 16000 and 24000.
    const uint64_t keywordStart = fields.keywordStart;
    const uint64_t keywordEnd = fields.keywordEnd;
    *KeywordStart = keywordStart;
    *KeywordEnd = keywordEnd;
    logger->LogFormatted(LogLevel::Detail, 0, "[ParseDetectionResultData] Keyword start (%llu), keyword end (%llu).",
                         static_cast<unsigned long long>(keywordStart), static_cast<unsigned long long>(keywordEnd));

    logger->Log(LogLevel::Flow, 0, LogLine<"[ParseDetectionResultData] Exit, success.">());
    return S_OK;
}
