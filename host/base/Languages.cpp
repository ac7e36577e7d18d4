#include "host/base/Languages.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace Kwd {

namespace {

struct KnownLanguage {
    uint16_t id;
    const char* tag;
};

constexpr KnownLanguage kKnown[] = {{1031, "de-DE"}, {1033, "en-US"}};

bool SameTag(const std::string& text, const char* tag) {
    const std::string expected(tag);
    return text.size() == expected.size() && std::equal(text.begin(), text.end(), expected.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

}  // namespace

std::optional<uint16_t> ParseLanguage(const std::string& text) {
    for (const KnownLanguage& known : kKnown) {
        if (SameTag(text, known.tag)) {
            return known.id;
        }
    }
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < 1 || value > 0xFFFE) {
        return std::nullopt;
    }
    return static_cast<uint16_t>(value);
}

std::string LanguageTag(uint16_t language) {
    for (const KnownLanguage& known : kKnown) {
        if (known.id == language) {
            return known.tag;
        }
    }
    return std::to_string(language);
}

std::string KnownLanguageTags() {
    std::string tags;
    for (const KnownLanguage& known : kKnown) {
        tags += (tags.empty() ? "" : ", ") + std::string(known.tag);
    }
    return tags;
}

}  // namespace Kwd
