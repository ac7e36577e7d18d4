#pragma once

// The languages kwd knows by name: Windows language identifiers and their tags.

#include <cstdint>
#include <optional>
#include <string>

namespace Kwd {

// "1031", "de-DE" (any case) or "1033", "en-US"; nothing for anything else.
std::optional<uint16_t> ParseLanguage(const std::string& text);
// "en-US" for 1033; the number as text for a language without a tag here.
std::string LanguageTag(uint16_t language);
// The tags ParseLanguage knows, for messages: "de-DE, en-US".
std::string KnownLanguageTags();

}  // namespace Kwd
