#include "configuration/FilePath.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace FilePath {

std::string InFolder(const std::string& directory, const std::string& fileName) { return directory + "\\" + fileName; }

void Open(std::ifstream& file, const std::string& path, std::ios::openmode mode) {
    // Windows refuses to open a folder as a file; other systems open it and fail only on reading.
    std::error_code ignored;
    if (std::filesystem::is_directory(std::filesystem::path(path), ignored)) {
        return;
    }
    file.open(path, mode);
}

void OpenWindowsPath(std::ifstream& file, const std::string& path, std::ios::openmode mode) {
#ifdef _WIN32
    Open(file, path, mode);
#else
    std::string native = path;
    std::replace(native.begin(), native.end(), '\\', '/');
    Open(file, native, mode);
#endif
}

}  // namespace FilePath
