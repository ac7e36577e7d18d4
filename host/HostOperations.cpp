#include "host/HostOperations.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <span>
#include <system_error>

#include "formats/ArmingPattern.h"
#include "formats/DetectionResult.h"
#include "formats/EngineImage.h"
#include "formats/ScoreUnits.h"
#include "hardware/HardwareKeywordDetector.h"
#include "hardware/ResultBlock.h"
#include "host/HresultNames.h"
#include "host/KwdError.h"
#include "host/MediaBuffer.h"
#include "host/PackCheck.h"
#include "host/PackDamage.h"
#include "host/ProgressBar.h"

namespace Kwd {

namespace {
constexpr double kHundredNanosecondsPerSecond = 1e7;
}  // namespace

ModelStream::ModelStream(const std::string& path, bool mustHoldModel) {
    if (mustHoldModel && !path.empty()) {
        std::error_code error;
        // With the error_code overload a path that cannot be examined counts as missing and ends
        // in the KwdError below, not in a filesystem exception.
        if (!std::filesystem::exists(path, error)) {
            throw KwdError(ExitBadInput, "no such model file: " + path);
        }
    }
    stream = FileStream::Open(path);
    if (mustHoldModel && !path.empty() && !KovraFormats::BeginsWithUserModelMagic(stream->Content())) {
        // The destructor does not run for an object whose constructor throws, so the reference has
        // to be given back here.
        stream->Release();
        throw KwdError(ExitBadInput, "the model file " + path + " is damaged: it does not begin with KWOV");
    }
}

ModelStream::~ModelStream() { stream->Release(); }

bool ModelStream::HoldsUserModel() const { return KovraFormats::BeginsWithUserModelMagic(stream->Content()); }

void ThrowIfPackDamaged(Host& host) {
    if (const std::string damage = DamagedPack(host.Logger(), host.ConfigurationPath(), host.Language());
        !damage.empty()) {
        throw KwdError(ExitBadInput, damage);
    }
}

bool VerifyTake(Host& host, IStream* model, const Audio& take, const std::string& name) {
    const MediaBuffer recording(take.samples);
    host.Logger().Forget();
    // No keyword position: the whole take is scored.
    const HRESULT result = host.Adapter().VerifyUserKeyword(model, kKeywordId, host.Language(), 0, recording.Get());
    if (result == S_OK) {
        return true;
    }
    // A damaged pack ends as a miss does ("Key-phrase detected: FALSE.", E_FAIL); only the lines
    // before the exit line tell them apart. A session the engine would not open is no answer either.
    ThrowIfPackDamaged(host);
    if (const std::string session = FailedSession(host.Logger()); !session.empty()) {
        throw KwdError(ExitAdapter, "VerifyUserKeyword could not judge " + name + ": " + session);
    }
    if (result == E_FAIL && host.Logger().HeardLine("[VerifyUserKeyword] Exit. Key-phrase detected: FALSE.")) {
        return false;
    }
    const std::string why = host.Logger().FirstFailure();
    throw KwdError(ExitAdapter,
                   "VerifyUserKeyword failed on " + name + ": " + HresultName(result) + (why.empty() ? "" : " " + why));
}

double BestScore(Host& host, const Audio& take) {
    const ModelStream none("", false);
    const ArmingBlock block = BuildArmingBlock(host, none);
    KovraHardware::HardwareKeywordDetector detector(kPatternType);
    ArmDetector(detector, block, PredefinedModelName(host.ConfigurationPath(), host.Language()));
    double best = -std::numeric_limits<double>::infinity();
    detector.ObserveScores([&](uint64_t, float score) { best = std::max(best, static_cast<double>(score)); });
    KovraHardware::ResultBlocks ignored;
    if (detector.Feed(take.samples, ignored) != 0 || detector.Finish(ignored) != 0) {
        throw KwdError(ExitAdapter, "the detector's engine failed while scoring the take");
    }
    return best;
}

// Without a value the detector keeps the threshold of its arming block. Scores are held in 1/256
// units, so a threshold of 1.5 corresponds to 384.
void ApplyThreshold(KovraHardware::HardwareKeywordDetector& detector, const std::optional<double>& threshold) {
    if (threshold) {
        detector.OverrideThreshold(static_cast<int32_t>(KovraFormats::ScoreToUnits(*threshold)));
    }
}

HRESULT EnrollTakes(Host& host, FileStream& model, const std::vector<Audio>& takes) {
    std::vector<MediaBuffer> buffers;
    std::vector<IMFMediaBuffer*> recordings;
    buffers.reserve(takes.size());
    for (const Audio& take : takes) {
        buffers.emplace_back(take.samples);
        recordings.push_back(buffers.back().Get());
    }
    const std::vector<int32_t> positions(takes.size(), 0);
    KeywordDetectorAdapterImplementation::KeywordSelector selector{};
    selector.KeywordId = kKeywordId;
    selector.LangId = host.Language();
    host.Logger().Forget();
    const HRESULT result = host.Adapter().ComputeAndAddUserModelData(
        &model, selector, positions.data(), recordings.data(), static_cast<uint32_t>(recordings.size()));
    if (result == S_OK) {
        model.Save();
    } else {
        ThrowIfPackDamaged(host);
    }
    return result;
}

ArmingBlock BuildArmingBlock(Host& host, const ModelStream& model) {
    KeywordDetectorAdapterImplementation::KeywordSelector selector{};
    selector.KeywordId = kKeywordId;
    selector.LangId = host.Language();
    SOUNDDETECTOR_PATTERNHEADER* pattern = nullptr;
    host.Logger().Forget();
    const HRESULT result = host.Adapter().BuildArmingPatternData(model.Get(), &selector, 1, &pattern);
    if (FAILED(result) || pattern == nullptr) {
        // A predefined model the pack names but that cannot be read is the pack's fault, not the adapter's.
        const std::string file = model.HoldsUserModel() ? "" : FirstUnreadableFile(host.ConfigurationPath());
        if (!file.empty()) {
            throw KwdError(ExitBadInput, "BuildArmingPatternData failed: " + HresultName(result) +
                                             "; the configuration " + host.ConfigurationPath() + " names " + file +
                                             ", which cannot be read");
        }
        if (!model.HoldsUserModel()) {
            ThrowIfPackDamaged(host);
        }
        throw KwdError(ExitAdapter, "BuildArmingPatternData failed: " + HresultName(result));
    }
    ArmingBlock block;
    // The adapter arms the stream's model whenever the stream begins "KWOV".
    block.userModel = model.HoldsUserModel();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(pattern);
    block.bytes.assign(bytes, bytes + pattern->Size);
    CoTaskMemFree(pattern);
    if (block.bytes.size() >= KovraFormats::kArmingHeaderSize) {
        const KovraFormats::ArmingHeader header = KovraFormats::ReadArmingHeader(block.bytes.data());
        block.kpdThreshold = header.kpdThreshold;
        block.modelSize = header.modelSize;
    }
    return block;
}

void ArmDetector(KovraHardware::HardwareKeywordDetector& detector, const ArmingBlock& block,
                 const std::string& modelName) {
    const KovraHardware::ArmResult armed = detector.Arm(block.bytes);
    // The model behind the header is the model file as it is: one that is no package, or not
    // the size it declares, is the file's fault.
    if (armed.check == KovraHardware::ArmingCheck::DamagedPackage ||
        armed.check == KovraHardware::ArmingCheck::NotAPackage) {
        throw KwdError(ExitBadInput, modelName + " is damaged: " + KovraHardware::ArmingCheckText(armed.check));
    }
    if (armed.check != KovraHardware::ArmingCheck::Accepted) {
        throw KwdError(ExitAdapter, std::string("the detector refused the arming block: ") +
                                        KovraHardware::ArmingCheckText(armed.check));
    }
    if (armed.engineStatus != 0) {
        throw KwdError(ExitBadInput, modelName + " is damaged: the detector's engine refused it with status " +
                                         EngineStatusName(armed.engineStatus));
    }
}

double RunDetector(Host& host, IStream* model, KovraHardware::HardwareKeywordDetector& detector,
                   const BlockReader& next, const DetectionHandler& onDetection, ProgressBar* progress) {
    KovraHardware::ResultBlocks results;
    std::vector<float> block;
    const auto handOver = [&]() {
        for (const std::vector<uint8_t>& result : results) {
            Detection detection = ParseResult(host, model, result, detector.KpdThreshold());
            detection.reportedSeconds = static_cast<double>(detector.SamplesFed()) / kSampleRate;
            onDetection(detection);
        }
        results.clear();
    };
    constexpr size_t kHop = kSampleRate / 100;
    while (next(block)) {
        for (size_t at = 0; at < block.size(); at += kHop) {
            const std::span<const float> hop(block.data() + at, std::min(kHop, block.size() - at));
            if (const int32_t status = detector.Feed(hop, results); status != 0) {
                throw KwdError(ExitAdapter,
                               "the detector's engine failed while listening: status " + EngineStatusName(status));
            }
            handOver();
        }
        if (progress != nullptr) {
            progress->Update(detector.SamplesFed());
        }
    }
    if (const int32_t status = detector.Finish(results); status != 0) {
        throw KwdError(ExitAdapter,
                       "the detector's engine failed at the end of the audio: status " + EngineStatusName(status));
    }
    handOver();
    if (progress != nullptr) {
        progress->Finish();
    }
    return static_cast<double>(detector.SamplesFed()) / kSampleRate;
}

Detection ParseResult(Host& host, IStream* model, const std::vector<uint8_t>& result, int32_t threshold) {
    Detection detection;
    BOOL userMatched = FALSE;
    uint64_t start = 0;
    uint64_t end = 0;
    const HRESULT parsed = host.Adapter().ParseDetectionResultData(
        model, reinterpret_cast<const SOUNDDETECTOR_PATTERNHEADER*>(result.data()), &detection.keywordId,
        &detection.language, &userMatched, &start, &end);
    if (FAILED(parsed)) {
        throw KwdError(ExitAdapter, "ParseDetectionResultData failed: " + HresultName(parsed));
    }
    const auto fields = KovraFormats::ReadResultBlock(
        std::span<const uint8_t, KovraFormats::kResultBlockSize>(result.data(), KovraFormats::kResultBlockSize));
    detection.userMatched = userMatched != FALSE;
    detection.startSeconds = static_cast<double>(start) / kHundredNanosecondsPerSecond;
    detection.endSeconds = static_cast<double>(end) / kHundredNanosecondsPerSecond;
    detection.score = KovraFormats::ScoreFromUnits(fields.kpdScore);
    detection.threshold = KovraFormats::ScoreFromUnits(threshold);
    detection.reportedSeconds = detection.endSeconds;
    return detection;
}

}  // namespace Kwd
