#pragma once

// Where kwd finds what it ships with. Two layouts are known:
// - the repository (and a build inside it): packs/configuration.xml and tools/samples/<tag>/,
//   found in the first folder, going up from the executable's, that holds them, else in the
//   repository kwd was built from;
// - an installation (cmake --install): <prefix>/bin/kwd with <prefix>/share/kovra-kwd/packs/ and
//   <prefix>/share/kovra-kwd/samples/<tag>/.

#include <filesystem>
#include <optional>
#include <string>

namespace Kwd {

std::filesystem::path ExecutableFolder();

// The folder of the packs (holding configuration.xml and one folder per pack), if any.
std::optional<std::filesystem::path> FindPacksFolder();

// The demo's sample audio for a language tag (en-US), looked for the same way.
std::optional<std::filesystem::path> FindSamplesFolder(const std::string& tag);

// The adapter library: beside the executable, else in <prefix>/lib of an installation.
std::filesystem::path AdapterLibraryPath(const char* fileName);

// The default configuration, naming every shipped language, inside the packs folder.
constexpr const char* kDefaultConfiguration = "configuration.xml";

// A path made absolute against the current folder, so that changing folders keeps it valid.
// "-" (standard input) and the empty path stay as they are.
std::string Absolute(const std::string& path);

}  // namespace Kwd
