#pragma once

// kwd's command line: one subcommand, options anywhere after it, then the files it works on.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/AudioInput.h"

namespace Kwd {

struct Options {
    std::string command;              // empty: none given
    std::string config;               // --config; empty means the default configuration
    std::string pack;                 // --pack NAME|DIR
    uint16_t lang = 1033;             // --lang ID|TAG
    bool langGiven = false;           // --lang was given: else the model's or the pack's language
    std::string model;                // --model: the user model file
    std::string out;                  // --out: where `arm` writes the block
    std::optional<double> threshold;  // --threshold: the detector's threshold, in score units
    int minTakes = 3;                 // --min-takes: takes that must contain the phrase to enrol
    bool force = false;               // --force: enroll may replace a file that is not a model, record a model
    bool raw = false;                 // --raw: headerless samples
    int rate = kSampleRate;           // --rate (with --raw)
    RawFormat::Sample sampleFormat = RawFormat::Sample::S16;  // --format s16|f32 (with --raw)
    int channels = 1;                                         // --channels (with --raw)
    std::string truth;                                        // --truth FILE.csv: when the phrase was said
    std::string scores;                                       // --scores FILE.csv: every frame's score
    std::string device;                                       // --device NAME (listen, record)
    std::optional<double> seconds;                            // --seconds N (listen, record): stop after N seconds
    std::optional<int> logLevel;                              // --log-level 0..5
    std::string logFile;                                      // --log-file
    bool json = false;                                        // --json
    bool quiet = false;                                       // --quiet
    bool help = false;                                        // --help
    bool version = false;                                     // --version
    bool noProgress = false;                                  // --no-progress
    bool realtime = false;                                    // --realtime (detect): input at a microphone's pace
    std::vector<std::string> files;                           // positional arguments

    std::optional<RawFormat> Raw() const;
};

// Throws KwdError(ExitUsage) with a one-line message on anything it does not understand.
Options ParseCommandLine(const std::vector<std::string>& arguments);

// Whether `command` reads `option` (every subcommand takes the options no table limits).
bool TakesOption(const std::string& command, const std::string& option);
// The options only some subcommands read, as kwd names them.
std::vector<std::string> ScopedOptions();

// The known subcommand nearest to `text`, when one is close enough to be a slip.
std::optional<std::string> NearestCommand(const std::string& text);

}  // namespace Kwd
