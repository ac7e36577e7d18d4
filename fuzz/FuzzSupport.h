#pragma once

// What the fuzz targets share: a host logger that keeps nothing, the shipped pack and samples,
// a scratch folder, and the engine image frame (size at offset 8, CRC-32 at offset 12).

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "IKovraKeywordDetectorLogger.h"

namespace FuzzSupport {

// Expands every format into a stack buffer, so a format that does not match its arguments is
// still caught by the sanitizers, and keeps nothing.
class SilentLogger final : public IKovraKeywordDetectorLogger {
public:
    void Log(int, int, const std::string&) override {}
    void LogWithStatus(int, int, const std::string&, HRESULT) override {}
    void LogWithSdkStatus(int, int, const std::string&, int32_t) override {}
    void LogFormatted(int level, int flag, const char* format, ...) override;
    void SetSeverityLevel(int) override {}
    void SetLogToFile(bool) override {}
};

// The pattern type every target arms and parses with.
constexpr GUID patternType = {0x5b1f0c2e, 0x47d3, 0x4a8e, {0x9c, 0x61, 0x0d, 0x2a, 0x7e, 0x33, 0xb4, 0x58}};

std::filesystem::path PackFolder();     // packs/en-US of the source tree
std::filesystem::path SamplesFolder();  // tools/samples/en-US of the source tree
// The pack's configuration file names each file; this finds the one of a language entry child.
std::filesystem::path PackFile(const std::string& element);
// A copy of the pack's configuration in the scratch folder that names the pack's folder and
// constraints file by absolute path, so it loads whatever the working directory.
std::string PackConfiguration();

std::vector<uint8_t> ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);
// A 16 kHz mono sample file of tools/samples/en-US as 16-bit engine samples.
std::vector<int16_t> SampleAsEngineSamples(const std::string& name);

// A folder of this process under the temporary folder, removed when the process ends.
const std::filesystem::path& ScratchFolder();

// Makes the frame of an engine image consistent with its bytes: pads it to a multiple of 4
// (at least the 16-byte header), then writes its total size and the CRC-32 of its body.
void FixImageFrame(std::vector<uint8_t>& image);
// The buffer an engine image is handed in: the bytes, padded with zeros up to the size the
// header declares when that is more (engine images carry no length beside them, so a caller
// must hand over as many bytes as the image claims; beyond 4 MiB the engine reads no body).
std::vector<uint8_t> AsDeclared(std::vector<uint8_t> image);

}  // namespace FuzzSupport
