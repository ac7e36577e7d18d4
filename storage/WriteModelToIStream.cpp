// Log texts in this file are contract: hosts and tests match them character for character, typos included.
#include "adapter/KovraKeywordDetectorAdapterImpl.h"
#include "common/LogLevel.h"
#include "common/LogLine.h"

namespace {

// Replaces the stream's content with the model and commits it; logs each failing call.
HRESULT StoreModel(IKovraKeywordDetectorLogger* logger, const uint8_t* modelBuffer, uint32_t modelSize,
                   IStream* stream) {
    ULARGE_INTEGER newSize{};
    // Setting QuadPart fills both halves, so the high half is zero for any 32-bit model size.
    newSize.QuadPart = modelSize;
    // Truncates a longer old model, so the stream ends where this one does.
    HRESULT result = stream->SetSize(newSize);
    if (FAILED(result)) {
        logger->LogWithStatus(LogLevel::Unusable, 1, LogLine<"[WriteModelToIStream] Failed to change stream size.">(),
                              result);
        return result;
    }

    const LARGE_INTEGER start{};
    // SetSize does not move the seek position, so without this the model could land in the middle
    // of the stream.
    result = stream->Seek(start, STREAM_SEEK_SET, nullptr);
    if (FAILED(result)) {
        logger->LogWithStatus(LogLevel::Unusable, 1,
                              LogLine<"[WriteModelToIStream] Failed to seek to stream begining.">(), result);
        return result;
    }

    ULONG bytesWritten = 0;
    result = stream->Write(modelBuffer, modelSize, &bytesWritten);
    // A stream may accept fewer bytes and still report success, for example 600 of 1000, so the
    // count is checked as well as the status.
    if (FAILED(result) || bytesWritten != modelSize) {
        logger->LogWithStatus(LogLevel::Unusable, 1,
                              LogLine<"[WriteModelToIStream] Failed to write model to IStream.">(), result);
        logger->LogFormatted(LogLevel::Detail, 1,
                             "[WriteModelToIStream] Expected data length: %lu, actually wrote: %lu.",
                             static_cast<unsigned long>(modelSize), static_cast<unsigned long>(bytesWritten));
        // A short write has no error status of its own and is returned as E_FAIL; a real stream
        // error is passed on.
        return FAILED(result) ? result : E_FAIL;
    }

    result = stream->Commit(STGC_OVERWRITE);
    if (FAILED(result)) {
        logger->LogWithStatus(LogLevel::Unusable, 1,
                              LogLine<"[WriteModelToIStream] Failed to commit data to stream.">(), result);
        // Asks the stream to drop uncommitted changes. This happens only after a failed commit;
        // failures in the earlier steps return without it.
        const HRESULT revertResult = stream->Revert();
        if (FAILED(revertResult)) {
            logger->LogWithStatus(LogLevel::Unusable, 1,
                                  LogLine<"[WriteModelToIStream] Failed to revert IStream changes.">(), revertResult);
            // A failed revert takes precedence over the commit error, which by then is found only
            // in the log. If the revert works, the commit error is returned.
            return revertResult;
        }
        return result;
    }

    logger->LogFormatted(LogLevel::Detail, 1, "[WriteModelToIStream] Bytes written: %lu.",
                         static_cast<unsigned long>(bytesWritten));
    // This is the status from Commit, so callers should test it with SUCCEEDED rather than compare
    // it with S_OK.
    return result;
}

}  // namespace

// Brackets StoreModel with the entry and exit log lines. Because that helper holds all the early
// returns, the exit line is logged on failure too. The model buffer is only read and stays the
// caller's.
HRESULT KovraKeywordDetectorAdapterImpl::WriteModelToIStream(const uint8_t* modelBuffer, uint32_t modelSize,
                                                             IStream* stream) {
    logger->Log(LogLevel::Flow, 1, LogLine<"[WriteModelToIStream] Entry.">());
    const HRESULT result = StoreModel(logger, modelBuffer, modelSize, stream);
    logger->Log(LogLevel::Flow, 1, LogLine<"[WriteModelToIStream] Exit.">());
    return result;
}
