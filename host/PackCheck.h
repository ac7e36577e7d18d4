#pragma once

// When the adapter cannot load a configuration, its log line names the step but not always the
// file. This looks the configuration over the way the adapter reads it (the "directory" and
// "constraints" attributes of the root, the file names of each language) and names the first
// file it names that cannot be read.

#include <string>

namespace Kwd {

// Relative paths are taken against the current folder, as the adapter takes them. Empty when
// every file named can be read (or the configuration itself is not XML).
std::string FirstUnreadableFile(const std::string& configurationPath);

}  // namespace Kwd
