#pragma once

// When the adapter cannot load a configuration, its log line names the step but not always the
// file. This looks the configuration over the way the adapter reads it (the "directory" and
// "constraints" attributes of the root, the file names of each language) and names the first
// file it names that cannot be read.

#include <cstdint>
#include <string>
#include <vector>

namespace Kwd {

// One model file the configuration names for a language: what it is ("acoustic model"), the
// name as configured (the adapter's log lines quote it) and the path it is read from.
struct PackFile {
    std::string role;
    std::string name;
    std::string path;
};

// The language's model files in the order the adapter reads them (keyphrase model, acoustic
// model, ZNorm population, predefined model), from the first entry for that language; empty
// when the configuration is not XML or has no such language.
std::vector<PackFile> LanguageFiles(const std::string& configurationPath, uint16_t language);

// Relative paths are taken against the current folder, as the adapter takes them. Empty when
// every file named can be read (or the configuration itself is not XML).
std::string FirstUnreadableFile(const std::string& configurationPath);

}  // namespace Kwd

namespace Kwd {

struct KeyPhrase {
    uint16_t language = 0;
    std::string phrase;  // empty when the language's keyphrase model names none
};
// Each language of the configuration, in its order, with the phrase its keyphrase model names
// (the model's PHRS chunk). The configuration's relative paths are taken against its own folder.
std::vector<KeyPhrase> KeyPhrases(const std::string& configurationPath);
// The phrase of `language` in the configuration, or "the key phrase" when it names none.
std::string PhraseToSay(const std::string& configurationPath, uint16_t language);

}  // namespace Kwd
