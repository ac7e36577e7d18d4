#pragma once

// Whether a file is a user model: it begins "KWOV", the engine package's magic, as the adapter
// also checks before it arms a stream's model. kwd asks before it writes over a file: record must
// not turn a model into a recording.

#include <string>

namespace Kwd {

// KovraFormats::BeginsWithUserModelMagic on the first bytes of the file at `path`; false when
// there is none to read.
bool IsUserModelFile(const std::string& path);

}  // namespace Kwd
