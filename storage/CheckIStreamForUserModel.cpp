// Log texts in this file are contract: hosts and tests match them character for character, typos included.
#include <algorithm>
#include <memory>
#include <new>

#include "adapter/KovraKeywordDetectorAdapterImpl.h"
#include "common/LogLevel.h"
#include "common/LogLine.h"
#include "formats/EngineImage.h"

namespace {

// One byte more than the marker, so a stream of exactly the marker reads back short.
constexpr ULONG probeSize = 5;

}  // namespace

HRESULT KovraKeywordDetectorAdapterImpl::CheckIStreamForUserModel(IStream* stream) {
    logger->Log(LogLevel::Flow, 1, LogLine<"[CheckIStreamForUserModel] Entry.">());

    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[probeSize]());
    if (!buffer) {
        logger->Log(LogLevel::Unusable, 1,
                    LogLine<"[CheckIStreamForUserModel] Failed to allocate memory for buffer.">());
        return E_OUTOFMEMORY;
    }

    LARGE_INTEGER start{};
    HRESULT result = stream->Seek(start, STREAM_SEEK_SET, nullptr);
    if (FAILED(result)) {
        logger->LogWithStatus(
            LogLevel::Unusable, 1,
            LogLine<"[CheckIStreamForUserModel] Failed to set pointer to the beginning of IStream.">(), result);
        return result;
    }

    ULONG bytesRead = 0;
    result = stream->Read(buffer.get(), probeSize, &bytesRead);
    if (FAILED(result)) {
        logger->LogWithStatus(LogLevel::Unusable, 1,
                              LogLine<"[CheckIStreamForUserModel] Failed to read from IStream.">(), result);
        return result;
    }

    // A stream may report more than it was asked for: only the probe's bytes are looked at.
    if (!KovraFormats::BeginsWithUserModelMagic({buffer.get(), std::min<ULONG>(bytesRead, probeSize)})) {
        logger->Log(LogLevel::Detail, 1,
                    LogLine<"[CheckIStreamForUserModel] There is no user model data in IStream.">());
        result = E_FAIL;
    }

    logger->Log(LogLevel::Flow, 1, LogLine<"[CheckIStreamForUserModel] Exit.">());
    return result;
}
