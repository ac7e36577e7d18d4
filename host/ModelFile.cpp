#include "host/ModelFile.h"

#include <charconv>
#include <fstream>
#include <iterator>

#include "formats/EngineImage.h"
#include "host/KwdError.h"
#include "host/Languages.h"
#include "host/SafeFile.h"

namespace Kwd {

bool IsUserModelFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    uint8_t head[KovraFormats::kEngineImageMagicSize] = {};
    return file.read(reinterpret_cast<char*>(head), sizeof head) && KovraFormats::BeginsWithUserModelMagic(head);
}

std::string ModelLanguagePath(const std::string& model) { return model + ".lang"; }

std::optional<uint16_t> ReadModelLanguage(const std::string& model) {
    const std::string path = ModelLanguagePath(model);
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    uint16_t language = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), language);
    if (error != std::errc() || language == 0) {
        throw KwdError(ExitBadInput, path + " does not name the language of " + model +
                                         " (it should read like \"1033 en-US\"); enrol again or remove it");
    }
    return language;
}

void WriteModelLanguage(const std::string& model, uint16_t language) {
    const std::string text = std::to_string(language) + " " + LanguageTag(language) + "\n";
    ReplaceFileSafely(ModelLanguagePath(model),
                      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace Kwd
