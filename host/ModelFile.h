#pragma once

// Whether a file is a user model: it begins "KWOV", the engine package's magic, as the adapter
// also checks before it arms a stream's model. kwd asks before it writes over a file: record must
// not turn a model into a recording.

#include <cstdint>
#include <optional>
#include <string>

namespace Kwd {

// KovraFormats::BeginsWithUserModelMagic on the first bytes of the file at `path`; false when
// there is none to read.
bool IsUserModelFile(const std::string& path);

// The language a user model was enrolled for, kept beside it in "<model>.lang" (the identifier,
// then its tag: "1031 de-DE"), since the engine's package does not name one.
std::string ModelLanguagePath(const std::string& model);
// Nothing when the model has no such file (one enrolled by another host); throws
// KwdError(ExitBadInput) when the file is there but does not name a language.
std::optional<uint16_t> ReadModelLanguage(const std::string& model);
// Written as the model is: whole or not at all. Throws KwdError(ExitBadInput) when it cannot be.
void WriteModelLanguage(const std::string& model, uint16_t language);

}  // namespace Kwd
