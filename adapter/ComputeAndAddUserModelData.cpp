// Log texts in this file are contract: hosts and tests match them character for character, typos included.
#include <memory>
#include <string>

#include "adapter/EngineInputs.h"
#include "adapter/KovraKeywordDetectorAdapterImpl.h"
#include "common/LogLevel.h"
#include "common/LogLine.h"
#include "common/OwnedBuffer.h"

using KeywordDetectorAdapterImplementation::KeywordSelector;

namespace {

// Stops at the first null entry. A count of zero gives false, so the caller has to reject an empty
// list itself; the array pointer must not be null.
bool AnyNull(IMFMediaBuffer* const* recordings, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (recordings[i] == nullptr) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Validates the request, builds an engine for the language, trains one model from all the
// recordings and stores it in ModelData. The stream is not handed to the writer until training has
// succeeded. Failures in engine setup, training or storing all reach the host as E_FAIL; the more
// exact code of a training or storing failure appears only in the log.
HRESULT KovraKeywordDetectorAdapterImpl::ComputeAndAddUserModelData(IStream* ModelData, KeywordSelector Selector,
                                                                    const int32_t* KeywordBytePos,
                                                                    IMFMediaBuffer* const* Recordings,
                                                                    uint32_t RecordingCount) {
    logger->Log(LogLevel::Flow, 0, LogLine<"[ComputeAndAddUserModelData] Entry.">());
    if (configurationInvalid) {
        logger->Log(LogLevel::Unusable, 0, LogLine<"[ComputeAndAddUserModelData] Invalid configuration!">());
        return E_FAIL;
    }
    // Runs before AnyNull, which indexes the array without checking it. Null pointers are answered
    // with E_INVALIDARG throughout this method, whereas BuildArmingPatternData uses E_POINTER for
    // them.
    if (Recordings == nullptr || RecordingCount == 0) {
        logger->Log(LogLevel::Failure, 0,
                    LogLine<"[ComputeAndAddUserModelData] No recordings provided for model computation.">());
        return E_INVALIDARG;
    }
    // The language must be configured before PrepareEngine is asked to load its parameters. As in
    // BuildArmingPatternData, one log line serves both a wrong keyword and an unknown language.
    if (Selector.KeywordId != offeredKeywordId || !configurationReader->IsLanguageConfigured(Selector.LangId)) {
        logger->LogFormatted(
            LogLevel::Failure, 0,
            "[ComputeAndAddUserModelData] Validation error, expected keyword ID: %d, actual keyword ID: %d. Language ID: %d.",
            static_cast<int>(offeredKeywordId), static_cast<int>(Selector.KeywordId),
            static_cast<int>(Selector.LangId));
        return E_INVALIDARG;
    }
    if (ModelData == nullptr) {
        logger->Log(LogLevel::Failure, 0, LogLine<"[ComputeAndAddUserModelData] Pointer to ModelData is null.">());
        return E_INVALIDARG;
    }
    // The recordings lines below read every position, and training locks every recording.
    if (KeywordBytePos == nullptr || AnyNull(Recordings, RecordingCount)) {
        logger->Log(
            LogLevel::Failure, 0,
            LogLine<
                "[ComputeAndAddUserModelData] Validation error, KeywordBytePos or an entry of Recordings is null.">());
        return E_INVALIDARG;
    }

    logger->Log(LogLevel::Detail, 0, "[ComputeAndAddUserModelData] Recordings: " + std::to_string(RecordingCount));
    // KeywordBytePos runs parallel to Recordings and needs at least RecordingCount entries. The
    // log counts from one: with two recordings, index 0 is shown as "[Recording 1]" and index 1 as
    // "[Recording 2]".
    for (uint32_t i = 0; i < RecordingCount; ++i) {
        logger->Log(LogLevel::Detail, 1,
                    "[Recording " + std::to_string(i + 1) + "] KeywordBytePos: " + std::to_string(KeywordBytePos[i]));
    }

    // Lives until the method returns, because the wrapper keeps using the parameters held beside
    // it during training.
    EngineInputs engine;
    // PrepareEngine has already logged the failing step with one of these texts, so nothing more
    // is logged here. The fallback text is different: it accompanies a step that continues, and
    // its %d receives the level in use.
    if (FAILED(PrepareEngine(
            *configurationReader, logger, Selector.LangId,
            {.parametersNotCreated = "[ComputeAndAddUserModelData] Failed to create enrollment parameters instance.",
             .parametersNotLoaded = "[ComputeAndAddUserModelData] Failed to get enrollment parameters.",
             .sdkLevelFallback =
                 "[ComputeAndAddUserModelData] Failed to get SDK logger severity level. Continuing with log level: %d",
             .wrapperNotCreated = "[ComputeAndAddUserModelData] Failed to create key-phrase recognition instance."},
            &engine))) {
        return E_FAIL;
    }

    // Training may hand out a buffer even when it fails; it goes before the wrapper.
    OwnedBuffer model;
    uint32_t modelSize = 0;
    // Recordings and positions go in as a pair under the one count. Only failing codes stop the
    // call; a success code other than S_OK still goes on to the write.
    HRESULT result = engine.wrapper->TrainModel(Recordings, RecordingCount, KeywordBytePos, model.Out(), &modelSize);
    if (FAILED(result)) {
        logger->LogWithStatus(LogLevel::Failure, 0, LogLine<"[ComputeAndAddUserModelData] Failed to train model.">(),
                              result);
        return E_FAIL;
    }
    // The writer gets a plain pointer and the size that training reported; the buffer still
    // belongs to model, which has to stay filled until this returns.
    result = WriteModelToIStream(model.Get(), modelSize, ModelData);
    if (FAILED(result)) {
        logger->LogWithStatus(LogLevel::Failure, 0,
                              LogLine<"[ComputeAndAddUserModelData] Failed to write model to IStream.">(), result);
        return E_FAIL;
    }

    // Gives the buffer up before the exit line is logged, while the wrapper still exists.
    model.Reset();
    logger->Log(LogLevel::Flow, 0, LogLine<"[ComputeAndAddUserModelData] Exit.">());
    return S_OK;
}
