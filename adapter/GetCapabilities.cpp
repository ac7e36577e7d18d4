// Log texts in this file are contract: hosts and tests match them character for character, typos included.
#include <mfapi.h>
#include <mfidl.h>
#include <mmreg.h>
#include <objbase.h>
#include <windows.h>

#include "adapter/KovraKeywordDetectorAdapterImpl.h"
#include "common/LogLevel.h"
#include "common/LogLine.h"
#include "formats/EngineSample.h"

namespace {

// 16-bit mono PCM at the engine's rate, the format the detector listens to.
constexpr WAVEFORMATEX audioFormat = {
    1,                                    // wFormatTag: PCM
    1,                                    // nChannels
    KovraFormats::kEngineSampleRate,      // nSamplesPerSec
    KovraFormats::kEngineSampleRate * 2,  // nAvgBytesPerSec
    2,                                    // nBlockAlign
    16,                                   // wBitsPerSample
    0,                                    // cbSize
};
static_assert(sizeof(audioFormat) == 18);

// A new media type describing the audio format; the caller receives the only reference.
HRESULT CreateAudioMediaType(IMFMediaType** mediaType) {
    IMFMediaType* created = nullptr;
    HRESULT result = MFCreateMediaType(&created);
    if (FAILED(result)) {
        return result;
    }
    result = MFInitMediaTypeFromWaveFormatEx(created, &audioFormat, sizeof(audioFormat));
    if (FAILED(result)) {
        created->Release();
        return result;
    }
    *mediaType = created;
    return S_OK;
}

}  // namespace

HRESULT KovraKeywordDetectorAdapterImpl::GetCapabilities(BOOL* SupportsUserModels, int32_t** KeywordIds,
                                                         uint32_t* KeywordIdCount, uint16_t** LangIds,
                                                         uint32_t* LangIdCount, IMFMediaType** MediaType) {
    logger->Log(LogLevel::Flow, 0, LogLine<"[GetCapabilities] Entry.">());
    if (configurationInvalid) {
        logger->Log(LogLevel::Unusable, 0, LogLine<"[GetCapabilities] Invalid configuration!">());
        return E_FAIL;
    }
    if (SupportsUserModels == nullptr || KeywordIds == nullptr || KeywordIdCount == nullptr || LangIds == nullptr ||
        LangIdCount == nullptr || MediaType == nullptr) {
        logger->Log(LogLevel::Failure, 0,
                    LogLine<"[GetCapabilities] Validation error, one or more of the output parameters is null.">());
        return E_POINTER;
    }

    *KeywordIds = static_cast<int32_t*>(CoTaskMemAlloc(sizeof(int32_t)));
    if (*KeywordIds == nullptr) {
        logger->Log(LogLevel::Failure, 0, LogLine<"[GetCapabilities] Failed to allocate buffer for keyword IDs.">());
        return E_OUTOFMEMORY;
    }
    (*KeywordIds)[0] = offeredKeywordId;
    *KeywordIdCount = 1;

    const auto& languages = configurationReader->Languages();
    const auto languageCount = static_cast<uint32_t>(languages.size());
    logger->LogFormatted(LogLevel::Flow, 0, "[GetCapabilities] Languages supported: %lu.",
                         static_cast<unsigned long>(languageCount));

    *LangIds = static_cast<uint16_t*>(CoTaskMemAlloc(sizeof(uint16_t) * languageCount));
    if (*LangIds == nullptr) {
        logger->Log(LogLevel::Failure, 0, LogLine<"[GetCapabilities] Failed to allocate buffer for language IDs.">());
        // The host must not be left holding the freed keyword array.
        CoTaskMemFree(*KeywordIds);
        *KeywordIds = nullptr;
        *KeywordIdCount = 0;
        return E_OUTOFMEMORY;
    }
    *LangIdCount = languageCount;
    uint16_t* next = *LangIds;
    for (const auto& language : languages) {
        *next++ = language.first;
    }

    IMFMediaType* mediaType = nullptr;
    const HRESULT result = CreateAudioMediaType(&mediaType);
    if (FAILED(result)) {
        // No half result: the host gets neither arrays nor a media type, only the call's code.
        logger->LogWithStatus(LogLevel::Failure, 0, LogLine<"[GetCapabilities] Failed to create media type.">(),
                              result);
        CoTaskMemFree(*KeywordIds);
        *KeywordIds = nullptr;
        *KeywordIdCount = 0;
        CoTaskMemFree(*LangIds);
        *LangIds = nullptr;
        *LangIdCount = 0;
        *MediaType = nullptr;
        return result;
    }
    *MediaType = mediaType;

    *SupportsUserModels = TRUE;
    logger->Log(LogLevel::Flow, 0, LogLine<"[GetCapabilities] Exit, success.">());
    return result;
}
