// Log texts in this file are contract: hosts and tests match them character for character, typos included.
#include <objbase.h>
#include <windows.h>

#include <cstring>
#include <limits>
#include <memory>

#include "adapter/KovraKeywordDetectorAdapterImpl.h"
#include "common/LogLevel.h"
#include "common/LogLine.h"
#include "common/OwnedBuffer.h"
#include "formats/ArmingPattern.h"

namespace {

using KovraFormats::kArmingHeaderSize;

// Lets a unique_ptr hold a COM task block, so each early return or exception after the allocation
// frees it with the allocator it came from.
struct TaskMemoryFree {
    void operator()(uint8_t* block) const { CoTaskMemFree(block); }
};

// A retrieval that answered a success code other than S_OK (S_FALSE from a short read) still
// produced no block, so the host must not read it as success.
HRESULT AsFailure(HRESULT result) { return FAILED(result) ? result : E_FAIL; }

}  // namespace

// Checks the arguments, picks a stored or predefined model, then lays out one block with the
// header first and the model bytes directly after it. *PatternData is written only when the block
// is complete, so on every failing return the host's pointer keeps its old value.
HRESULT KovraKeywordDetectorAdapterImpl::BuildArmingPatternData(
    IStream* ModelData, const KeywordDetectorAdapterImplementation::KeywordSelector* KeywordSelectors,
    uint32_t KeywordSelectorCount, SOUNDDETECTOR_PATTERNHEADER** PatternData) {
    logger->Log(LogLevel::Flow, 0, LogLine<"[BuildArmingPatternData] Entry.">());
    if (configurationInvalid) {
        logger->Log(LogLevel::Unusable, 0, LogLine<"[BuildArmingPatternData] Invalid configuration!">());
        return E_FAIL;
    }
    if (ModelData == nullptr) {
        logger->Log(LogLevel::Failure, 0,
                    LogLine<"[BuildArmingPatternData] Validation error, user model data is null.">());
        return E_POINTER;
    }
    // A count of zero is answered like a null array, with E_POINTER and the same log text. This
    // must come before the read of KeywordSelectors[0] below.
    if (KeywordSelectors == nullptr || KeywordSelectorCount == 0) {
        logger->Log(LogLevel::Failure, 0,
                    LogLine<"[BuildArmingPatternData] Validation error, keyword selectors are null.">());
        return E_POINTER;
    }
    if (KeywordSelectorCount > 1) {
        logger->LogFormatted(LogLevel::Failure, 0,
                             "[BuildArmingPatternData] Validation error, supported number of keyword selectors: %d, "
                             "actual number of keyword selectors: %lu.",
                             1, static_cast<unsigned long>(KeywordSelectorCount));
        return E_INVALIDARG;
    }
    if (PatternData == nullptr) {
        logger->Log(LogLevel::Failure, 0,
                    LogLine<"[BuildArmingPatternData] Validation error, pattern data is null.">());
        return E_POINTER;
    }

    const KeywordDetectorAdapterImplementation::KeywordSelector selector = KeywordSelectors[0];
    logger->LogFormatted(LogLevel::Flow, 0, "[BuildArmingPatternData] Building package for language: %d.",
                         static_cast<int>(selector.LangId));
    // Either mismatch ends here. KeywordId 2 logs expected 1, actual 2; an unconfigured language
    // with the right keyword logs 1 and 1, so the language ID in the line is then the clue. The
    // language is looked up only when the keyword matches.
    if (selector.KeywordId != offeredKeywordId || !configurationReader->IsLanguageConfigured(selector.LangId)) {
        logger->LogFormatted(LogLevel::Failure, 0,
                             "[BuildArmingPatternData] Validation error, expected keyword ID: %d, actual keyword ID: "
                             "%d. Language ID: %d.",
                             static_cast<int>(offeredKeywordId), static_cast<int>(selector.KeywordId),
                             static_cast<int>(selector.LangId));
        return E_INVALIDARG;
    }

    OwnedBuffer model;
    uint32_t modelSize = 0;
    bool userModel = false;
    // A failing check is not an error for the host: whatever its code, the call goes on with the
    // predefined model of the selected language. Once the check succeeds there is no such
    // fallback, and a user model that then cannot be read ends the call.
    if (FAILED(CheckIStreamForUserModel(ModelData))) {
        logger->Log(LogLevel::Flow, 0, LogLine<"[BuildArmingPatternData] Using predefined model.">());
        const HRESULT result = configurationReader->GetPredefinedModel(selector.LangId, model.Out(), &modelSize);
        // Compared with S_OK instead of tested with FAILED, because S_FALSE also means there is no
        // usable model here.
        if (result != S_OK) {
            model.Reset();
            logger->Log(LogLevel::Failure, 0, LogLine<"[BuildArmingPatternData] Failed to get predefined model.">());
            return AsFailure(result);
        }
    } else {
        logger->Log(LogLevel::Flow, 0, LogLine<"[BuildArmingPatternData] Using user model.">());
        const HRESULT result = GetUserModelFromIStream(ModelData, model.Out(), &modelSize);
        if (result != S_OK) {
            model.Reset();
            logger->Log(LogLevel::Failure, 0, LogLine<"[BuildArmingPatternData] Failed to get user model.">());
            return AsFailure(result);
        }
        logger->LogFormatted(LogLevel::Detail, 0, "[BuildArmingPatternData] Dynamic model data size: %lu.",
                             static_cast<unsigned long>(modelSize));
        userModel = true;
    }
    userModelArmed = userModel;

    KOVRA_WOV_DETECTION_PARAMETERS detection{};
    configurationReader->GetDetectionParameters(selector.LangId, &detection);
    // The two model sources have separate thresholds for the same language, so this choice must
    // follow the source that was really loaded, not the mere presence of a stream.
    const int32_t kpdThreshold = userModel ? detection.UserDefinedKpdThreshold : detection.PredefinedKpdThreshold;

    // The block's size field is 32 bits: a model that leaves no room for the header cannot be armed.
    if (modelSize > std::numeric_limits<uint32_t>::max() - kArmingHeaderSize) {
        logger->LogFormatted(LogLevel::Failure, 0,
                             "[BuildArmingPatternData] Model data size %lu is too large for pattern data.",
                             static_cast<unsigned long>(modelSize));
        return E_OUTOFMEMORY;
    }
    // The check above keeps this sum from wrapping: at the largest accepted modelSize it is
    // exactly 4294967295. A wrapped sum would allocate a small block and the copy below would run
    // past its end.
    const uint32_t blockSize = static_cast<uint32_t>(kArmingHeaderSize) + modelSize;
    // The host owns the block once it is handed out; until then, a way out releases it.
    std::unique_ptr<uint8_t, TaskMemoryFree> owned(static_cast<uint8_t*>(CoTaskMemAlloc(blockSize)));
    uint8_t* const block = owned.get();
    if (block == nullptr) {
        logger->Log(LogLevel::Failure, 0,
                    LogLine<"[BuildArmingPatternData] Failed to allocate memory for pattern data.">());
        return E_OUTOFMEMORY;
    }

    // The threshold is signed but printed with %u, so -1 would appear as 4294967295. Only the log
    // text is affected; the header writer receives the signed value.
    logger->LogFormatted(LogLevel::Detail, 0,
                         "[BuildArmingPatternData] Detection parameters: Quality threshold(%u), KPD(%u), "
                         "model_size(%u).",
                         static_cast<unsigned>(detection.QualityThreshold), static_cast<unsigned>(kpdThreshold),
                         static_cast<unsigned>(modelSize));
    // Takes both the size of the whole block and that of the model alone: for a 1000-byte model,
    // blockSize is kArmingHeaderSize + 1000 and modelSize is 1000.
    KovraFormats::WriteArmingHeader(block, blockSize, patternType, kpdThreshold, modelSize);

    // An empty model is accepted and gives a block that is only a header. A nonzero size without a
    // buffer fails instead, and the unique_ptr frees the block on that return.
    if (modelSize != 0) {
        if (model.Get() == nullptr) {
            logger->Log(LogLevel::Failure, 0,
                        LogLine<"[BuildArmingPatternData] Failed to copy model data to pattern structure.">());
            return E_FAIL;
        }
        // Starts right behind the header and ends exactly at the end of the block, since blockSize
        // is the sum of the two parts.
        std::memcpy(block + kArmingHeaderSize, model.Get(), modelSize);
    }

    // Handed out here: the lines below may throw, the block is the host's all the same.
    *PatternData = reinterpret_cast<SOUNDDETECTOR_PATTERNHEADER*>(owned.release());
    // Set after the hand-over, so a call that fails earlier keeps the language of the last block
    // the host received.
    armedLangId = selector.LangId;
    logger->Log(LogLevel::Flow, 0, LogLine<"[BuildArmingPatternData] Exit, success.">());
    return S_OK;
}
