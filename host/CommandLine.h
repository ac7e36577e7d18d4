#pragma once

// kwd's command line: one subcommand, options anywhere after it, then the files it works on.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kwd {

struct Options {
    std::string command;                 // empty: none given
    std::string config;                  // --config; empty means the shipped pack
    uint16_t lang = 1033;                // --lang
    std::string model;                   // --model: the user model file
    std::string out;                     // --out: where `arm` writes the block
    std::optional<int> logLevel;         // --log-level 0..5
    std::string logFile;                 // --log-file
    bool json = false;                   // --json
    bool help = false;                   // --help
    bool version = false;                // --version
    bool noProgress = false;             // --no-progress
    std::vector<std::string> files;      // positional arguments
};

// Throws KwdError(ExitUsage) with a one-line message on anything it does not understand.
Options ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace kwd
