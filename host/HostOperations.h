#pragma once

// The road of a host through the adapter: verify a take, enrol takes into the model stream,
// arm, and run the simulated detector over a stream of audio with every detection parsed.

#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hardware/HardwareKeywordDetector.h"
#include "host/AudioInput.h"
#include "host/FileStream.h"
#include "host/Host.h"

namespace kwd {

// The model stream of --model: the file's content, or an empty stream without one.
// Checks that an existing file holds a user model (it begins "KWOV") when `mustHoldModel`.
class ModelStream {
public:
    ModelStream(const std::string& path, bool mustHoldModel);
    ~ModelStream();
    ModelStream(const ModelStream&) = delete;
    ModelStream& operator=(const ModelStream&) = delete;

    FileStream* Get() const { return stream; }
    bool HoldsUserModel() const;

private:
    FileStream* stream = nullptr;
};

// S_OK: the key phrase was detected; E_FAIL: not detected (or failure, as the adapter answers).
HRESULT VerifyTake(Host& host, IStream* model, const Audio& take);

// Trains and stores a user model; the stream's file is saved only when the adapter succeeded.
HRESULT EnrolTakes(Host& host, FileStream& model, const std::vector<Audio>& takes);

struct ArmingBlock {
    std::vector<uint8_t> bytes;
    bool userModel = false;
    int32_t kpdThreshold = 0;
    uint32_t modelSize = 0;
};
// Throws KwdError(ExitAdapter) with the HRESULT's name when the adapter refuses.
ArmingBlock BuildArmingBlock(Host& host, const ModelStream& model);

struct Detection {
    double startSeconds = 0;
    double endSeconds = 0;
    int32_t keywordId = 0;
    uint16_t language = 0;
    bool userMatched = false;
    double score = 0;  // engine score, from the block's 1/256 units
};
// Arms the simulated detector with the block. Throws KwdError when it refuses the block, or
// when the model is cut short or its engine refuses it (`modelName` is damaged).
void ArmDetector(KovraHardware::HardwareKeywordDetector& detector, const ArmingBlock& block,
                 const std::string& modelName);

// Runs the armed detector over the audio; every result block goes through
// ParseDetectionResultData. Throws KwdError when the engine or the adapter fails.
std::vector<Detection> RunDetector(Host& host, IStream* model, KovraHardware::HardwareKeywordDetector& detector,
                                   const Audio& audio, bool showProgress);

}  // namespace kwd
