#include "host/Locations.h"

#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace kwd {

std::filesystem::path ExecutableFolder() {
#if defined(_WIN32)
    std::vector<char> name(MAX_PATH);
    // A path that does not fit is cut and the returned length equals the buffer size, so only a
    // smaller length proves the name whole. Otherwise the buffer doubles, from 260 to 520 and so
    // on.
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

// The first folder holding `relative`: the executable's or one above it, else the source tree.
std::optional<std::filesystem::path> FindRootHolding(const std::filesystem::path& relative) {
    std::error_code error;
    for (std::filesystem::path folder = ExecutableFolder(); !folder.empty(); folder = folder.parent_path()) {
        if (std::filesystem::is_regular_file(folder / relative, error)) {
            return folder;
        }
        if (folder == folder.parent_path()) {
            break;
        }
    }
#if defined(KWD_SOURCE_DIR)
    const std::filesystem::path source(KWD_SOURCE_DIR);
    if (std::filesystem::is_regular_file(source / relative, error)) {
        return source;
    }
#endif
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> FindPackRoot() { return FindRootHolding(kShippedConfiguration); }

std::optional<std::filesystem::path> FindSamplesFolder() {
    const auto root = FindRootHolding(std::filesystem::path(kSamplesFolder) / "stream.wav");
    return root ? std::optional<std::filesystem::path>(*root / kSamplesFolder) : std::nullopt;
}

std::string Absolute(const std::string& path) {
    if (path.empty()) {
        return path;
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

}  // namespace kwd
