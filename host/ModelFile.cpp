#include "host/ModelFile.h"

#include <cstring>
#include <fstream>

namespace Kwd {

namespace {
constexpr char kMagic[] = "KWOV";
constexpr size_t kMagicBytes = sizeof kMagic - 1;
}  // namespace

bool IsUserModel(std::span<const uint8_t> bytes) {
    return bytes.size() >= kMagicBytes && std::memcmp(bytes.data(), kMagic, kMagicBytes) == 0;
}

bool IsUserModelFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    uint8_t head[kMagicBytes] = {};
    return file.read(reinterpret_cast<char*>(head), kMagicBytes) && IsUserModel(head);
}

}  // namespace Kwd
