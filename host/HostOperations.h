#pragma once

// The road of a host through the adapter: verify a take, enrol takes into the model stream,
// arm, and run the simulated detector over a stream of audio with every detection parsed.

#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hardware/HardwareKeywordDetector.h"
#include "host/AudioInput.h"
#include "host/FileStream.h"
#include "host/Host.h"
#include "host/ProgressBar.h"

namespace Kwd {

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

// Throws KwdError(ExitBadInput) naming the file when the adapter's lines since the logger's last
// Forget say that the language's pack is damaged.
void ThrowIfPackDamaged(Host& host);

// VerifyUserKeyword's verdict on one take. Throws KwdError(ExitBadInput) naming the file when the
// pack is damaged, which the adapter answers as it answers a miss; KwdError(ExitAdapter) with the
// result code when the adapter failed rather than answered "not detected".
bool VerifyTake(Host& host, IStream* model, const Audio& take, const std::string& name);

// The highest score the simulated detector, armed with the language's predefined model, gives
// any frame of the take.
double BestScore(Host& host, const Audio& take);

// Trains and stores a user model; the stream's file is saved only when the adapter succeeded.
HRESULT EnrollTakes(Host& host, FileStream& model, const std::vector<Audio>& takes);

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
    double score = 0;      // the score that passed the threshold, from the block's 1/256 units
    double threshold = 0;  // the threshold the detector judged by
    // When kwd had the block, in seconds of the input: the audio heard by then (with --realtime,
    // the time since the input began).
    double reportedSeconds = 0;
};
// Arms the simulated detector with the block. Throws KwdError when it refuses the block, or
// when the model is cut short or its engine refuses it (`modelName` is damaged).
void ArmDetector(KovraHardware::HardwareKeywordDetector& detector, const ArmingBlock& block,
                 const std::string& modelName);

// --threshold, in score units, in place of the arming block's.
void ApplyThreshold(KovraHardware::HardwareKeywordDetector& detector, const std::optional<double>& threshold);

// The next block of 16 kHz mono samples; false at the end of the input.
using BlockReader = std::function<bool(std::vector<float>& block)>;
using DetectionHandler = std::function<void(const Detection& detection)>;

// Runs the armed detector over the blocks, handing every detection through
// ParseDetectionResultData to `onDetection` as soon as the detector gives its block: blocks are fed
// a 10 ms hop at a time so that a hit waits for no more audio. Returns the seconds heard.
// Throws KwdError when the engine or the adapter fails.
double RunDetector(Host& host, IStream* model, KovraHardware::HardwareKeywordDetector& detector,
                   const BlockReader& next, const DetectionHandler& onDetection, ProgressBar* progress);

Detection ParseResult(Host& host, IStream* model, const std::vector<uint8_t>& result, int32_t threshold);

}  // namespace Kwd
