#pragma once

// The adapter's five operations as a test engineer's script calls them: raw values in, the
// HRESULT and the outputs back, nothing judged. The host's model-data stream is a copy of the
// script's bytes in a COM memory stream; what the operation left in it comes back.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/AdapterLibrary.h"
#include "host/ConsoleLogger.h"

namespace KovraPython {

using Bytes = std::vector<uint8_t>;

struct StreamResult {
    int32_t hresult = 0;
    std::optional<Bytes> stream;  // the stream's content afterwards, when there was a stream
};

struct CapabilitiesResult {
    int32_t hresult = 0;
    bool supportsUserModels = false;
    std::vector<int32_t> keywords;
    std::vector<uint16_t> languages;
    // The media type handed out, read back.
    uint32_t formatTag = 0;
    uint32_t channels = 0;
    uint32_t samplesPerSecond = 0;
    uint32_t averageBytesPerSecond = 0;
    uint32_t blockAlignment = 0;
    uint32_t bitsPerSample = 0;
};

struct ArmingResult {
    int32_t hresult = 0;
    Bytes pattern;
};

struct ParseResult {
    int32_t hresult = 0;
    int32_t keywordId = 0;
    uint16_t language = 0;
    bool userMatched = false;
    uint64_t keywordStart = 0;
    uint64_t keywordEnd = 0;
};

class ScriptedAdapter {
public:
    ScriptedAdapter(const std::string& configurationPath, std::optional<int> logLevel,
                    const std::string& adapterLibrary, Kwd::ConsoleLogger::Sink lines);

    CapabilitiesResult Capabilities();
    StreamResult VerifyUserKeyword(const std::optional<Bytes>& stream, int32_t keywordId, uint16_t language,
                                   int32_t keywordBytePos, const std::optional<std::vector<float>>& recording);
    StreamResult ComputeAndAddUserModelData(
        const std::optional<Bytes>& stream, int32_t keywordId, uint16_t language,
        const std::vector<int32_t>& keywordBytePos,
        const std::optional<std::vector<std::optional<std::vector<float>>>>& recordings);
    ArmingResult BuildArmingPatternData(const std::optional<Bytes>& stream,
                                        const std::vector<std::pair<int32_t, uint16_t>>& selectors);
    ParseResult ParseDetectionResultData(const std::optional<Bytes>& stream, const Bytes& block);

    Kwd::ConsoleLogger& Logger() { return logger; }

private:
    Kwd::ConsoleLogger logger;
    Kwd::AdapterLibrary library;
    Kwd::AdapterLibrary::Adapter adapter;
};

}  // namespace KovraPython
