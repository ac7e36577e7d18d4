#pragma once

// Files the kwd cases hand to the tool: a private temporary folder, WAV files made on the spot.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string Path(const std::string& name) const { return (folder / name).string(); }
    std::string Write(const std::string& name, const std::string& bytes) const;
    // A 16-bit PCM WAV file of the samples at `rate`, `channels` interleaved.
    std::string WriteWav(const std::string& name, const std::vector<int16_t>& samples, int rate = 16000,
                         int channels = 1) const;
    static std::string Read(const std::string& path);
    std::vector<std::string> Names() const;

private:
    std::filesystem::path folder;
};

// The repository's shipped pack and demo samples, when they are there.
std::string RepoPath(const std::string& relative);
bool ShippedPackPresent();
// The shipped US-English predefined threshold as kwd prints it ("2.75"): it moves when the pack is made again.
std::string ShippedPredefinedThreshold();
