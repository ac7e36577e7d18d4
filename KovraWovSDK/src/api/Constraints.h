#pragma once

// The firmware constraints text of attribute 19: key=value pairs (docs/model-formats.md).

#include <cstdint>
#include <string>
#include <vector>

namespace Kwov {

struct Constraints {
    uint32_t maxPackageBytes = 4u * 1024u * 1024u;
    uint32_t maxTemplates = 8;
    uint32_t maxTemplateFrames = 150;
};

// False (out untouched) when a known key has a malformed or out-of-range value; unknown keys
// are returned in ignored.
bool ParseConstraints(const char* text, Constraints& out, std::vector<std::string>& ignored);

}  // namespace Kwov
