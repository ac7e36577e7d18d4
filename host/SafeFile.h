#pragma once

// Replacing a file so that it is either the old one or the new one, never a mix, and never
// written through a name someone else planted: the bytes go to a temporary file of our own,
// created exclusively beside the target (a symlink or file already there makes us pick another
// name), flushed to disk, then renamed over the target. A new file is private to its owner
// (0600 on Linux); a replaced one keeps its mode.

#include <cstdint>
#include <span>
#include <string>

namespace Kwd {

// Throws KwdError(ExitBadInput) naming `path` when the file cannot be written; the old file is
// then untouched and nothing of ours is left behind.
void ReplaceFileSafely(const std::string& path, std::span<const uint8_t> bytes);

// The temporary names tried for `path`, in order: ".<name>.<process>-<attempt>.tmp" beside it.
std::string TemporaryNameFor(const std::string& path, unsigned attempt);
constexpr unsigned kTemporaryNameAttempts = 64;

}  // namespace Kwd
