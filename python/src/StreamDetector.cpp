/*
 * Keeps one armed detector open across calls and turns its result blocks into detections. The
 * constructor builds the arming block through the host once, and every later arming reuses it.
 * Each feed fills the scores through an observer and the results through the detector, then Parse
 * sends those results through the host and empties them.
 */
#include "StreamDetector.h"

#include "formats/ScoreUnits.h"
#include "host/HresultNames.h"
#include "host/KwdError.h"

namespace KovraPython {

StreamDetector::StreamDetector(const std::string& configurationPath, uint16_t language, const std::string& modelPath,
                               std::optional<double> threshold, std::optional<int> logLevel,
                               const std::string& adapterLibrary, Kwd::ConsoleLogger::Sink lines)
    : host(configurationPath, language, logLevel, adapterLibrary, std::move(lines)),
      model(modelPath, true),
      block(Kwd::BuildArmingBlock(host, model)),
      modelName(block.userModel ? "the model file " + modelPath : "the predefined model"),
      threshold(threshold),
      detector(Kwd::kPatternType) {
    // The observer captures this object's address, so the object must stay where it was built.
    detector.ObserveScores([this](uint64_t, float score) { scores.push_back(score); });
    Arm();
}

void StreamDetector::Arm() {
    Kwd::ApplyThreshold(detector, threshold);
    Kwd::ArmDetector(detector, block, modelName);
}

std::vector<Kwd::Detection> StreamDetector::Process(std::span<const float> samples) {
    scores.clear();
    if (const int32_t status = detector.Feed(samples, results); status != 0) {
        // Dropped so that blocks from a failed call cannot turn up among the next call's
        // detections.
        results.clear();
        throw Kwd::KwdError(Kwd::ExitAdapter,
                            "the detector's engine failed while listening: status " + Kwd::EngineStatusName(status));
    }
    return Parse();
}

std::vector<Kwd::Detection> StreamDetector::Finish() {
    scores.clear();
    const int32_t status = detector.Finish(results);
    if (status != 0) {
        results.clear();
        Arm();
        throw Kwd::KwdError(Kwd::ExitAdapter, "the detector's engine failed at the end of the audio: status " +
                                                  Kwd::EngineStatusName(status));
    }
    std::vector<Kwd::Detection> last = Parse();
    // Armed anew only after parsing. The scores are not cleared here, so Scores() still answers
    // for the finished stream.
    Arm();
    return last;
}

void StreamDetector::Reset() {
    results.clear();
    scores.clear();
    Arm();
}

std::vector<Kwd::Detection> StreamDetector::Parse() {
    std::vector<Kwd::Detection> found;
    for (const std::vector<uint8_t>& result : results) {
        found.push_back(Kwd::ParseResult(host, model.Get(), result, detector.KpdThreshold()));
    }
    results.clear();
    return found;
}

double StreamDetector::Threshold() const { return KovraFormats::ScoreFromUnits(detector.KpdThreshold()); }

// The cast avoids integer division: 8000 samples at 16 kHz give 0.5.
double StreamDetector::SecondsFed() const { return static_cast<double>(detector.SamplesFed()) / Kwd::kSampleRate; }

}  // namespace KovraPython
