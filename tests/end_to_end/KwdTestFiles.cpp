/*
 * Gives a test a temporary folder that is deleted with its ScratchFolder object, writes and reads
 * files byte for byte, and finds repository files under KWD_REPO. WriteWav builds the file in
 * memory and passes it to Write, which returns the full path.
 */
#include "end_to_end/KwdTestFiles.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "formats/WavFile.h"

ScratchFolder::ScratchFolder() {
    // The process id keeps test processes apart, the counter the folders within one process.
    static std::atomic<int> counter{0};
    folder = std::filesystem::temp_directory_path() /
             ("kwd-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(folder);
}

ScratchFolder::~ScratchFolder() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

std::string ScratchFolder::Write(const std::string& name, const std::string& bytes) const {
    std::ofstream file(Path(name), std::ios::binary | std::ios::trunc);
    file << bytes;
    return Path(name);
}

std::string ScratchFolder::WriteWav(const std::string& name, const std::vector<int16_t>& samples, int rate,
                                    int channels) const {
    const std::vector<uint8_t> bytes =
        KovraFormats::Pcm16WavBytes(samples, static_cast<uint32_t>(rate), static_cast<uint16_t>(channels));
    return Write(name, std::string(bytes.begin(), bytes.end()));
}

std::string ScratchFolder::Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> ScratchFolder::Names() const {
    std::vector<std::string> names;
    // The iterator's order is unspecified, so a caller comparing several names must sort them.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

std::string RepoPath(const std::string& relative) { return (std::filesystem::path(KWD_REPO) / relative).string(); }

std::string ShippedPredefinedThreshold() {
    const std::string text = ScratchFolder::Read(RepoPath("packs/en-US/en-US-predefined-threshold.txt"));
    char printed[32];
    // A missing file reads as empty text, on which std::stod throws.
    std::snprintf(printed, sizeof printed, "%.2f", std::stod(text));
    return printed;
}

bool ShippedPackPresent() {
    return std::filesystem::is_regular_file(RepoPath("packs/configuration.xml")) &&
           std::filesystem::is_regular_file(RepoPath("tools/samples/en-US/stream.wav"));
}
