#include <algorithm>
#include <cstdio>

#include "host/Commands.h"
#include "host/Host.h"
#include "host/JsonWriter.h"
#include "host/KwdError.h"
#include "host/Languages.h"
#include "host/PackCheck.h"

namespace Kwd {

int RunCapabilities(const Options& options) {
    if (!options.files.empty()) {
        throw KwdError(ExitUsage, "capabilities takes no files (see kwd capabilities --help)");
    }
    Host host(options);
    const Capabilities& offered = host.Offered();
    // In the order the languages are offered (ascending), as GetCapabilities lists them.
    std::vector<KeyPhrase> phrases = KeyPhrases(host.ConfigurationPath());
    std::stable_sort(phrases.begin(), phrases.end(),
                     [](const KeyPhrase& a, const KeyPhrase& b) { return a.language < b.language; });
    if (options.json) {
        JsonWriter json;
        json.BeginObject().Key("command").String("capabilities").Key("configuration").String(host.ConfigurationPath());
        json.Key("supportsUserModels").Bool(offered.supportsUserModels).Key("keywords").BeginArray();
        for (const int32_t keyword : offered.keywords) {
            json.Integer(keyword);
        }
        json.EndArray().Key("languages").BeginArray();
        for (const uint16_t language : offered.languages) {
            json.Integer(language);
        }
        json.EndArray().Key("phrases").BeginArray();
        for (const KeyPhrase& entry : phrases) {
            json.BeginObject().Key("language").Integer(entry.language).Key("tag").String(LanguageTag(entry.language));
            json.Key("phrase").String(entry.phrase).EndObject();
        }
        json.EndArray()
            .Key("audio")
            .BeginObject()
            .Key("subtype")
            .String(offered.subtype)
            .Key("channels")
            .Integer(offered.channels)
            .Key("samplesPerSecond")
            .Integer(offered.samplesPerSecond)
            .Key("bitsPerSample")
            .Integer(offered.bitsPerSample)
            .Key("blockAlignment")
            .Integer(offered.blockAlignment)
            .Key("averageBytesPerSecond")
            .Integer(offered.averageBytesPerSecond)
            .EndObject()
            .EndObject();
        std::printf("%s\n", json.Text().c_str());
        return ExitSuccess;
    }
    std::printf("Configuration:        %s\n", host.ConfigurationPath().c_str());
    std::printf("Supports user models: %s\n", offered.supportsUserModels ? "yes" : "no");
    std::printf("Keywords:            ");
    for (const int32_t keyword : offered.keywords) {
        std::printf(" %d", keyword);
    }
    std::printf("\nLanguages:           ");
    for (const uint16_t language : offered.languages) {
        std::printf(" %u", static_cast<unsigned>(language));
    }
    std::printf("\n");
    for (const KeyPhrase& entry : phrases) {
        std::printf("Phrase, %-5s         %s\n", LanguageTag(entry.language).c_str(),
                    entry.phrase.empty() ? "(the keyphrase model names none)" : ("\"" + entry.phrase + "\"").c_str());
    }
    std::printf("Audio format:         %s, %u channel(s), %u Hz, %u bits, block alignment %u, %u bytes/s\n",
                offered.subtype.c_str(), offered.channels, offered.samplesPerSecond, offered.bitsPerSample,
                offered.blockAlignment, offered.averageBytesPerSecond);
    return ExitSuccess;
}

}  // namespace Kwd
