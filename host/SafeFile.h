#pragma once

// Replacing a file so that it is either the old one or the new one, never a mix, and never
// written through a name someone else planted: the bytes go to a temporary file of our own,
// created exclusively beside the target (a symlink or file already there makes us pick another
// name), flushed to disk, then renamed over the target. A new file is private to its owner
// (0600 on Linux); a replaced one keeps its mode. A save killed between creating its temporary
// file and the rename leaves that file behind (a copy of a voice template): every successful
// save removes the temporaries of the same target whose writing process is gone.

#include <cstdint>
#include <span>
#include <string>

namespace Kwd {

// Throws KwdError(ExitBadInput) naming `path` when the file cannot be written; the old file is
// then untouched and nothing of ours is left behind.
void ReplaceFileSafely(const std::string& path, std::span<const uint8_t> bytes);

// The temporary names tried for `path`, in order: ".<name>.<process>-<attempt>.tmp" beside it.
std::string TemporaryNameFor(const std::string& path, unsigned attempt);

// Removes the regular files beside `path` named as its temporaries whose process no longer runs
// (never a link, a folder, or a temporary of a running process, this one included).
void RemoveAbandonedTemporaries(const std::string& path);
constexpr unsigned kTemporaryNameAttempts = 64;

}  // namespace Kwd
