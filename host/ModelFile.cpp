#include "host/ModelFile.h"

#include <fstream>

#include "formats/EngineImage.h"

namespace Kwd {

bool IsUserModel(std::span<const uint8_t> bytes) { return KovraFormats::BeginsWithUserModelMagic(bytes); }

bool IsUserModelFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    uint8_t head[KovraFormats::kEngineImageMagicSize] = {};
    return file.read(reinterpret_cast<char*>(head), sizeof head) && IsUserModel(head);
}

}  // namespace Kwd
