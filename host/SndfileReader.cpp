/*
 * Turns an audio file or standard input into an AudioStream of float frames through libsndfile.
 * OpenAudio passes headerless input to OpenRawAudio; for the rest it opens a handle and wraps it
 * in a SndfileSource, which the AudioStream takes over and pulls frames from. A failed open ends
 * in a KwdError carrying libsndfile's own reason.
 */
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "host/AudioInput.h"
#include "host/InputFile.h"
#include "host/KwdError.h"

namespace Kwd {

namespace {

class SndfileSource final : public FrameSource {
public:
    SndfileSource(SNDFILE* file, const SF_INFO& info) : file(file), info(info) {}
    // The source owns the handle. Copying is deleted because two copies would both close it.
    ~SndfileSource() override { sf_close(file); }
    SndfileSource(const SndfileSource&) = delete;
    SndfileSource& operator=(const SndfileSource&) = delete;

    // Counts are in frames, so `out` must hold frames times Channels() floats: with 2 channels and
    // 100 frames already read, the next read lands at out + 200. A short count means libsndfile
    // had no more to give.
    size_t ReadFrames(float* out, size_t frames) override {
        size_t got = 0;
        while (got < frames) {
            const sf_count_t read = sf_readf_float(file, out + got * static_cast<size_t>(info.channels),
                                                   static_cast<sf_count_t>(frames - got));
            if (read <= 0) {
                break;
            }
            got += static_cast<size_t>(read);
        }
        return got;
    }
    int Rate() const override { return info.samplerate; }
    int Channels() const override { return info.channels; }
    uint64_t DeclaredFrames() const override {
        // 0 stands for an unknown length, which covers the SF_COUNT_MAX libsndfile uses when it
        // cannot tell.
        return info.frames > 0 && info.frames < SF_COUNT_MAX ? static_cast<uint64_t>(info.frames) : 0;
    }

private:
    SNDFILE* file;
    SF_INFO info;
};

bool LooksLikeFlac(const std::string& why) {
    std::string lower = why;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find("flac") != std::string::npos;
}

}  // namespace

std::unique_ptr<AudioStream> OpenAudio(const std::string& path, const std::optional<RawFormat>& raw) {
    if (raw) return OpenRawAudio(path, *raw);
    const std::string name = InputName(path);
    CheckInputExists(path);
    SF_INFO info{};
    // Standard input and named pipes are read as streams: libsndfile then reads WAV, AU and raw-headed formats.
    SNDFILE* file = IsStandardInput(path) ? sf_open_fd(0, SFM_READ, &info, 0) : sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        // There is no handle after a failed open, so the null argument asks for the error of that
        // open.
        const std::string why = sf_strerror(nullptr);
        // lseek fails on a pipe but works on a redirected file, which gets the general message
        // below.
        if (IsStandardInput(path) && lseek(0, 0, SEEK_CUR) < 0 && LooksLikeFlac(why)) {
            // libsndfile's FLAC decoder needs to seek, which a pipe cannot.
            throw KwdError(ExitBadInput, "FLAC cannot be read from a pipe (libsndfile: " + why +
                                             "); give the file's name, redirect it (< FILE), or pipe WAV, Ogg or "
                                             "raw samples (--raw)");
        }
        throw KwdError(ExitBadInput, name + " is not an audio file libsndfile can read (" + why + ")");
    }
    auto source = std::make_unique<SndfileSource>(file, info);
    return std::make_unique<AudioStream>(name, std::move(source));
}

}  // namespace Kwd
