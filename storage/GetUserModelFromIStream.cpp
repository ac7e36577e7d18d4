// Log texts in this file are contract: hosts and tests match them character for character, typos included.
#include <limits>
#include <memory>
#include <new>

#include "adapter/KovraKeywordDetectorAdapterImpl.h"
#include "common/LogLevel.h"
#include "common/LogLine.h"

// Measures the stream by seeking to its end, rewinds, then reads it whole into a new array. On
// success the caller owns *modelBuffer and must free it with delete[]; on failure it is null.
// *modelSize is no sign of success: it stays untouched if a seek fails and keeps the expected size
// if allocation or reading fails.
HRESULT KovraKeywordDetectorAdapterImpl::GetUserModelFromIStream(IStream* stream, uint8_t** modelBuffer,
                                                                 uint32_t* modelSize) {
    logger->Log(LogLevel::Flow, 1, LogLine<"[GetUserModelFromIStream] Entry.">());
    *modelBuffer = nullptr;

    const LARGE_INTEGER noMove{};
    ULARGE_INTEGER end{};
    HRESULT result = stream->Seek(noMove, STREAM_SEEK_END, &end);
    if (FAILED(result)) {
        logger->Log(LogLevel::Unusable, 1,
                    LogLine<"[GetUserModelFromIStream] Failed to set pointer to end of stream.">());
        return result;
    }
    // Measuring left the position at the end, where a read would find nothing.
    result = stream->Seek(noMove, STREAM_SEEK_SET, nullptr);
    if (FAILED(result)) {
        logger->Log(LogLevel::Unusable, 1,
                    LogLine<"[GetUserModelFromIStream] Failed set pointer to beggining of stream">());
        return result;
    }

    // A model size is 32 bits wide; a larger stream is no model, not one made of the low bits of its size.
    if (end.QuadPart > std::numeric_limits<uint32_t>::max()) {
        *modelSize = 0;
        logger->LogFormatted(LogLevel::Unusable, 1,
                             "[GetUserModelFromIStream] Stream size %llu is too large for a user model.",
                             static_cast<unsigned long long>(end.QuadPart));
        return E_FAIL;
    }

    // The check above makes this cast lossless; without it a stream of 4294967296 bytes would
    // become size 0.
    const uint32_t expectedSize = static_cast<uint32_t>(end.QuadPart);
    *modelSize = expectedSize;
    logger->LogFormatted(LogLevel::Detail, 1, "[GetUserModelFromIStream] Expected user model size from IStream: %lu.",
                         static_cast<unsigned long>(expectedSize));

    // The nothrow form gives null instead of an exception. An empty stream asks for zero bytes,
    // which still yields a non-null pointer, so it can succeed with size 0.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[expectedSize]);
    if (!buffer) {
        logger->Log(LogLevel::Unusable, 1,
                    LogLine<"[GetUserModelFromIStream] Failed to allocate memory for model data.">());
        return E_FAIL;
    }

    ULONG bytesRead = 0;
    result = stream->Read(buffer.get(), expectedSize, &bytesRead);
    // A short read counts as failure even with a success status, because a partial model must not
    // reach the caller.
    if (FAILED(result) || bytesRead != expectedSize) {
        logger->LogFormatted(
            LogLevel::Unusable, 1,
            "[GetUserModelFromIStream] Reading user model data failed. Status: 0x%x . Data size: %lu , "
            "expected: %lu.",
            static_cast<unsigned>(result), static_cast<unsigned long>(bytesRead),
            static_cast<unsigned long>(expectedSize));
        // Keeps a real stream error, but replaces a success status that came with the wrong byte
        // count.
        if (SUCCEEDED(result)) {
            result = E_FAIL;
        }
    } else {
        logger->LogFormatted(LogLevel::Detail, 1,
                             "[GetUserModelFromIStream] User model data read successfully. Data size: %lu.",
                             static_cast<unsigned long>(bytesRead));
        *modelBuffer = buffer.release();
    }

    // Reached after the read whether it worked or not; the earlier returns leave without this
    // entry.
    logger->Log(LogLevel::Flow, 1, LogLine<"[GetUserModelFromIStream] Exit.">());
    return result;
}
