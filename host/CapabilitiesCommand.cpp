/*
 * Reports what the host offers, either as one JSON object or as aligned text. Both forms draw on
 * the same capabilities and the same sorted list of key phrases, so they agree in content and
 * order. The phrases come from the configuration file the host settled on, which is why the host
 * is built first.
 */
#include <algorithm>
#include <cstdio>

#include "host/Commands.h"
#include "host/Host.h"
#include "host/Json.h"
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
    // A stable sort keeps phrases of one language in the order KeyPhrases gave them: languages
    // 1033, 1031, 1033 become 1031, 1033, 1033, with the first 1033 entry still ahead of the
    // other.
    std::stable_sort(phrases.begin(), phrases.end(),
                     [](const KeyPhrase& a, const KeyPhrase& b) { return a.language < b.language; });
    if (options.json) {
        // Made an array explicitly, so a configuration without phrases still prints an empty list.
        Json phraseList = Json::array();
        for (const KeyPhrase& entry : phrases) {
            phraseList.push_back(
                {{"language", entry.language}, {"tag", LanguageTag(entry.language)}, {"phrase", entry.phrase}});
        }
        const Json audio = {{"subtype", offered.subtype},
                            {"channels", offered.channels},
                            {"samplesPerSecond", offered.samplesPerSecond},
                            {"bitsPerSample", offered.bitsPerSample},
                            {"blockAlignment", offered.blockAlignment},
                            {"averageBytesPerSecond", offered.averageBytesPerSecond}};
        const Json json = {{"command", "capabilities"},
                           {"configuration", host.ConfigurationPath()},
                           {"supportsUserModels", offered.supportsUserModels},
                           {"keywords", offered.keywords},
                           {"languages", offered.languages},
                           {"phrases", std::move(phraseList)},
                           {"audio", audio}};
        std::printf("%s\n", Dump(json).c_str());
        // Returning here keeps the text report out of the output, which a caller can then parse as
        // JSON.
        return ExitSuccess;
    }
    std::printf("Configuration:        %s\n", host.ConfigurationPath().c_str());
    std::printf("Supports user models: %s\n", offered.supportsUserModels ? "yes" : "no");
    // The line is left open: each keyword brings its own leading space, and the next label starts
    // with the line break. With no keywords the label simply stands alone.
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
        // The temporary strings behind both c_str() calls live until the end of this statement, so
        // the pointers hold for the printf but must not be stored for later. An empty phrase gets
        // a note instead of a pair of empty quotes.
        std::printf("Phrase, %-5s         %s\n", LanguageTag(entry.language).c_str(),
                    entry.phrase.empty() ? "(the keyphrase model names none)" : ("\"" + entry.phrase + "\"").c_str());
    }
    std::printf("Audio format:         %s, %u channel(s), %u Hz, %u bits, block alignment %u, %u bytes/s\n",
                offered.subtype.c_str(), offered.channels, offered.samplesPerSecond, offered.bitsPerSample,
                offered.blockAlignment, offered.averageBytesPerSecond);
    return ExitSuccess;
}

}  // namespace Kwd
