#pragma once

// Where kwd finds what it ships with. The shipped pack is packs/en-US/en-US.xml under a "pack
// root": the first folder, going up from the executable's, that holds it; failing that, the
// repository kwd was built from. Its relative paths are relative to that root, so kwd makes it
// the current folder before the adapter loads the pack.

#include <filesystem>
#include <optional>
#include <string>

namespace kwd {

std::filesystem::path ExecutableFolder();

// The pack root, or nothing when no shipped pack can be found.
std::optional<std::filesystem::path> FindPackRoot();

// The demo's sample audio (tools/samples), looked for the same way as the pack root.
std::optional<std::filesystem::path> FindSamplesFolder();

constexpr const char* kShippedConfiguration = "packs/en-US/en-US.xml";
constexpr const char* kSamplesFolder = "tools/samples";

// A path made absolute against the current folder, so that changing folders keeps it valid.
std::string Absolute(const std::string& path);

}  // namespace kwd
