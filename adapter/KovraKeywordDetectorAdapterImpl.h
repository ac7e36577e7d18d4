/*
 * Holds the state that links the host operations. The constructor loads the configuration through
 * the reader and, if that fails, sets a flag instead of throwing; operations then answer E_FAIL.
 * ComputeAndAddUserModelData trains a model and writes it to a stream, from which
 * BuildArmingPatternData can later read it to arm the detector. Arming also leaves a record of the
 * language and model source in the object.
 */
#pragma once

#include <windows.h>
#include <mfidl.h>
#include <objbase.h>

#include <cstdint>
#include <memory>
#include <string>

#include "KeywordDetectorAdapter.h"
#include "configuration/ConfigurationReader.h"

// The only adapter: the five host operations over one configuration, plus the user model
// stream operations they share.
class KovraKeywordDetectorAdapterImpl final
    : public KeywordDetectorAdapterImplementation::IKovraKeywordDetectorAdapterImpl {
public:
    // The only keyword the detector offers.
    static constexpr int32_t offeredKeywordId = 1;

    // Throws std::bad_alloc when the reader cannot be allocated. It also applies the configured
    // severity level and file setting to the logger passed in, so other users of that logger see
    // the change.
    KovraKeywordDetectorAdapterImpl(IKovraKeywordDetectorLogger* logger, const std::string& configurationPath,
                                    const std::string& version, GUID patternType);
    // Writes a last log line, so the logger must still be alive at this point.
    ~KovraKeywordDetectorAdapterImpl() override;

    // The reader has one owner, and the factory registers the adapter by its address, which a copy
    // would not share.
    KovraKeywordDetectorAdapterImpl(const KovraKeywordDetectorAdapterImpl&) = delete;
    KovraKeywordDetectorAdapterImpl& operator=(const KovraKeywordDetectorAdapterImpl&) = delete;

    HRESULT GetCapabilities(BOOL* SupportsUserModels, int32_t** KeywordIds, uint32_t* KeywordIdCount,
                            uint16_t** LangIds, uint32_t* LangIdCount, IMFMediaType** MediaType) override;
    HRESULT VerifyUserKeyword(IStream* ModelData, int32_t KeywordId, uint16_t LangId, int32_t KeywordBytePos,
                              IMFMediaBuffer* Recording) override;
    HRESULT ComputeAndAddUserModelData(IStream* ModelData,
                                       KeywordDetectorAdapterImplementation::KeywordSelector Selector,
                                       const int32_t* KeywordBytePos, IMFMediaBuffer* const* Recordings,
                                       uint32_t RecordingCount) override;
    HRESULT BuildArmingPatternData(IStream* ModelData,
                                   const KeywordDetectorAdapterImplementation::KeywordSelector* KeywordSelectors,
                                   uint32_t KeywordSelectorCount, SOUNDDETECTOR_PATTERNHEADER** PatternData) override;
    HRESULT ParseDetectionResultData(IStream* ModelData, const SOUNDDETECTOR_PATTERNHEADER* ResultData,
                                     int32_t* KeywordId, uint16_t* LangId, BOOL* UserMatched, uint64_t* KeywordStart,
                                     uint64_t* KeywordEnd) override;

    // User model storage: the stream holds exactly one model beginning "KWOV".
    HRESULT CheckIStreamForUserModel(IStream* stream);
    // On S_OK the caller owns the buffer. Callers must compare with S_OK, because a short read
    // answers S_FALSE, which FAILED does not catch.
    HRESULT GetUserModelFromIStream(IStream* stream, uint8_t** modelBuffer, uint32_t* modelSize);
    // Only reads the buffer; the caller keeps it and releases it afterwards.
    HRESULT WriteModelToIStream(const uint8_t* modelBuffer, uint32_t modelSize, IStream* stream);

    // For white-box tests.
    ConfigurationReader* Configuration() const { return configurationReader.get(); }
    bool IsConfigurationInvalid() const { return configurationInvalid; }

private:
    // Not owned; it must outlive the adapter.
    IKovraKeywordDetectorLogger* logger;
    std::unique_ptr<ConfigurationReader> configurationReader;
    // True when the model came from the host's stream, false for a predefined one.
    bool userModelArmed = false;
    // Stays 0 until a pattern block has been handed out.
    uint16_t armedLangId = 0;
    GUID patternType;
    // Set by the constructor when preloading fails.
    bool configurationInvalid = false;
};
