#pragma once

// The interface a host compiles against. The order of the virtual operations and the parameter
// types are fixed: hosts call them across the library boundary.

#include <windows.h>
#include <mfidl.h>
#include <objbase.h>

#include <cstdint>
#include <memory>
#include <string>

#include "EnrollmentParameters.h"
#include "IKovraKeywordDetectorLogger.h"
#include "KovraAdapterExport.h"
#include "KovraWovDetectionParameters.h"
#include "SoundDetectorPatternHeader.h"

namespace KeywordDetectorAdapterImplementation {

// Keyword and language to train or arm; 8 bytes, passed by value or as an array.
struct KeywordSelector {
    int32_t KeywordId;
    uint16_t LangId;
};
static_assert(sizeof(KeywordSelector) == 8);

// Releases what the factories hand out: runs the object's destructor, then frees its memory
// with the allocator the factory used. A null pointer is ignored.
struct AdapterCustomDeleter {
    // Declared assignments would otherwise delete the copy and move constructors, and with them
    // the move of every unique pointer the library returns.
    AdapterCustomDeleter() = default;
    AdapterCustomDeleter(const AdapterCustomDeleter&) = default;
    AdapterCustomDeleter(AdapterCustomDeleter&&) = default;
    KOVRA_ADAPTER_API void operator()(void* object) const;
    KOVRA_ADAPTER_API AdapterCustomDeleter& operator=(const AdapterCustomDeleter&);
    KOVRA_ADAPTER_API AdapterCustomDeleter& operator=(AdapterCustomDeleter&&);
};

class IKovraKeywordDetectorAdapterImpl {
public:
    virtual ~IKovraKeywordDetectorAdapterImpl() = default;
    // Keyword 1, the configured languages (ascending) and the audio format; arrays and the
    // media type belong to the caller (CoTaskMemFree, Release).
    virtual HRESULT GetCapabilities(BOOL* SupportsUserModels, int32_t** KeywordIds, uint32_t* KeywordIdCount,
                                    uint16_t** LangIds, uint32_t* LangIdCount, IMFMediaType** MediaType) = 0;
    // S_OK when the key phrase was detected in the recording, E_FAIL when not or on failure.
    virtual HRESULT VerifyUserKeyword(IStream* ModelData, int32_t KeywordId, uint16_t LangId, int32_t KeywordBytePos,
                                      IMFMediaBuffer* Recording) = 0;
    // Trains a user model from the recordings and stores it as the whole content of ModelData.
    virtual HRESULT ComputeAndAddUserModelData(IStream* ModelData, KeywordSelector Selector,
                                               const int32_t* KeywordBytePos, IMFMediaBuffer* const* Recordings,
                                               uint32_t RecordingCount) = 0;
    // Lays out the arming block (user model from ModelData, else the predefined model);
    // the block belongs to the caller (CoTaskMemFree).
    virtual HRESULT BuildArmingPatternData(IStream* ModelData, const KeywordSelector* KeywordSelectors,
                                           uint32_t KeywordSelectorCount,
                                           SOUNDDETECTOR_PATTERNHEADER** PatternData) = 0;
    // Reads the hardware's detection block; language and user match come from the last arming.
    virtual HRESULT ParseDetectionResultData(IStream* ModelData, const SOUNDDETECTOR_PATTERNHEADER* ResultData,
                                             int32_t* KeywordId, uint16_t* LangId, BOOL* UserMatched,
                                             uint64_t* KeywordStart, uint64_t* KeywordEnd) = 0;
};

class IKovraWovWrapper {
public:
    virtual ~IKovraWovWrapper() = default;
    // Asks the engine for its frame size again; S_OK when it answered.
    virtual HRESULT Initialize() = 0;
    // S_OK with *keywordDetected holding the verdict (the caller presets it to false).
    virtual HRESULT VerifyKeyword(IMFMediaBuffer* Recording, int32_t KeywordBytePos, bool* keywordDetected) = 0;
    // S_OK with the packaged model in *modelBuffer (ordinary new[], the caller deletes it).
    virtual HRESULT TrainModel(IMFMediaBuffer* const* Recordings, uint32_t RecordingCount,
                               const int32_t* KeywordBytePos, uint8_t** modelBuffer, uint32_t* modelSize) = 0;
};

KOVRA_ADAPTER_API std::unique_ptr<IKovraKeywordDetectorAdapterImpl, AdapterCustomDeleter>
CreateKeywordDetectorAdapterImpl(IKovraKeywordDetectorLogger* logger, const std::string& configurationPath,
                                 const std::string& version, GUID patternType);

KOVRA_ADAPTER_API std::unique_ptr<IKovraWovWrapper, AdapterCustomDeleter> CreateWovWrapper(
    EnrollmentParameters* parameters, KOVRA_WOV_DETECTION_PARAMETERS detectionParameters,
    IKovraKeywordDetectorLogger* logger, int sdkLoggerLevel, std::string& firmwareConstraints);

}  // namespace KeywordDetectorAdapterImplementation
