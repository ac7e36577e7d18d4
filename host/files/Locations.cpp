#include "host/files/Locations.h"

#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace Kwd {

std::filesystem::path ExecutableFolder() {
#if defined(_WIN32)
    std::vector<char> name(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            return std::filesystem::current_path();
        }
        if (length < name.size()) {
            return std::filesystem::path(std::string(name.data(), length)).parent_path();
        }
        name.resize(name.size() * 2);
    }
#else
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : self.parent_path();
#endif
}

namespace {

constexpr const char* kInstalledData = "share/kovra-kwd";

// The first folder that holds `probe` below it: the installation's data folder, the executable's
// folder or one above it, else the source tree. Returns that folder joined with `relative`.
std::optional<std::filesystem::path> Find(const std::filesystem::path& repositoryRelative,
                                          const std::filesystem::path& installedRelative,
                                          const std::filesystem::path& probe) {
    std::error_code error;
    const std::filesystem::path installed = ExecutableFolder().parent_path() / kInstalledData / installedRelative;
    if (std::filesystem::exists(installed / probe, error)) {
        return installed;
    }
    for (std::filesystem::path folder = ExecutableFolder(); !folder.empty(); folder = folder.parent_path()) {
        if (std::filesystem::exists(folder / repositoryRelative / probe, error)) {
            return folder / repositoryRelative;
        }
        if (folder == folder.parent_path()) {
            break;
        }
    }
#if defined(KWD_SOURCE_DIR)
    const std::filesystem::path source = std::filesystem::path(KWD_SOURCE_DIR) / repositoryRelative;
    if (std::filesystem::exists(source / probe, error)) {
        return source;
    }
#endif
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> FindPacksFolder() { return Find("packs", "packs", kDefaultConfiguration); }

std::optional<std::filesystem::path> FindSamplesFolder(const std::string& tag) {
    const auto found =
        Find(std::filesystem::path("tools/samples") / tag, std::filesystem::path("samples") / tag, "stream.wav");
    return found;
}

std::filesystem::path AdapterLibraryPath(const char* fileName) {
    std::error_code error;
    const std::filesystem::path beside = ExecutableFolder() / fileName;
    const std::filesystem::path installed = ExecutableFolder().parent_path() / "lib" / fileName;
    if (!std::filesystem::exists(beside, error) && std::filesystem::exists(installed, error)) {
        return installed;
    }
    return beside;
}

std::string Absolute(const std::string& path) {
    if (path.empty() || path == "-") {
        return path;
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

}  // namespace Kwd
