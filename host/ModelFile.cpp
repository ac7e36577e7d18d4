/*
 * Reads just the leading magic bytes and compares them; a file shorter than the magic counts as no
 * model.
 */
#include "host/ModelFile.h"

#include <fstream>

#include "formats/EngineImage.h"

namespace Kwd {

bool IsUserModelFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    uint8_t head[KovraFormats::kEngineImageMagicSize] = {};
    return file.read(reinterpret_cast<char*>(head), sizeof head) && KovraFormats::BeginsWithUserModelMagic(head);
}

}  // namespace Kwd
