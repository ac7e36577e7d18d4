#pragma once

// Detection on a stream fed in pieces: kwd's road (arm through the adapter, run the simulated
// hardware detector, parse every result block through the adapter), kept open across calls.
// One caller at a time: the Python binding holds the lock.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hardware/HardwareKeywordDetector.h"
#include "host/Host.h"
#include "host/HostOperations.h"

namespace KovraPython {

class StreamDetector {
public:
    // `modelPath` empty: the language's predefined model. Throws Kwd::KwdError with kwd's messages.
    StreamDetector(const std::string& configurationPath, uint16_t language, const std::string& modelPath,
                   std::optional<double> threshold, std::optional<int> logLevel, const std::string& adapterLibrary,
                   Kwd::ConsoleLogger::Sink lines);

    // 16 kHz samples; the detections completed in them.
    std::vector<Kwd::Detection> Process(std::span<const float> samples);
    // The end of the stream: the last partial frame and an open hit are closed; the next call starts anew.
    std::vector<Kwd::Detection> Finish();
    // Drops the stream's state; audio time starts again at 0.
    void Reset();

    // Every frame's score of the last Process or Finish call.
    const std::vector<float>& Scores() const { return scores; }
    double Threshold() const;
    bool UserModel() const { return block.userModel; }
    uint16_t Language() const { return host.Language(); }
    double SecondsFed() const;
    Kwd::ConsoleLogger& Logger() { return host.Logger(); }

private:
    void Arm();
    std::vector<Kwd::Detection> Parse();

    Kwd::Host host;
    Kwd::ModelStream model;
    Kwd::ArmingBlock block;
    std::string modelName;
    std::optional<double> threshold;
    KovraHardware::HardwareKeywordDetector detector;
    KovraHardware::ResultBlocks results;
    std::vector<float> scores;
};

}  // namespace KovraPython
