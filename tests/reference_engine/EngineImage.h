#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// An engine image read back the way docs/model-formats.md lays it out: magic, version, total
// size, CRC-32 of everything after the 16-byte header, then padded chunks filling it exactly.
// The tests read packages with it to tell the reference engine's output from anything else.
struct EngineImage {
    std::string magic;
    std::map<std::string, std::vector<uint8_t>> chunks;  // payloads by tag

    // The image's "KIND" value (1 predefined, 2 user model), or 0 without one.
    uint32_t Kind() const;
};

// The image, or nothing when any part of its frame is inconsistent.
std::optional<EngineImage> ParseEngineImage(const std::vector<uint8_t>& bytes);
