/*
 * Reads an audio file, or standard input, through libsndfile and hands it on as interleaved float
 * frames; input described as raw goes to OpenRawAudio instead. OpenAudio puts the open handle into
 * a source that closes it when destroyed, and the AudioStream it returns owns that source.
 */
#include <sndfile.h>

#include "host/AudioInput.h"
#include "host/InputFile.h"
#include "host/KwdError.h"

namespace Kwd {

namespace {

class SndfileSource final : public FrameSource {
public:
    SndfileSource(SNDFILE* file, const SF_INFO& info) : file(file), info(info) {}
    ~SndfileSource() override { sf_close(file); }
    SndfileSource(const SndfileSource&) = delete;
    SndfileSource& operator=(const SndfileSource&) = delete;

    size_t ReadFrames(float* out, size_t frames) override {
        size_t got = 0;
        // The read counts in frames but out moves in floats: with 2 channels and 100 frames got,
        // the next read lands at out + 200. The end of the audio and a read error both end the
        // loop with a short count.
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
        // A length that is unknown or makes no sense is given as 0.
        return info.frames > 0 && info.frames < SF_COUNT_MAX ? static_cast<uint64_t>(info.frames) : 0;
    }

private:
    SNDFILE* file;
    SF_INFO info;
};

}  // namespace

std::unique_ptr<AudioStream> OpenAudio(const std::string& path, const std::optional<RawFormat>& raw) {
    if (raw) return OpenRawAudio(path, *raw);
    const std::string name = InputName(path);
    CheckInputExists(path);
    // libsndfile wants the format field zero when it opens a file for reading, hence the braces.
    SF_INFO info{};
    // Standard input and named pipes are read as streams: libsndfile then reads WAV, AU and raw-headed formats.
    SNDFILE* file = IsStandardInput(path) ? sf_open_fd(0, SFM_READ, &info, 0) : sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        throw KwdError(ExitBadInput, name + " is not an audio file libsndfile can read (" + sf_strerror(nullptr) + ")");
    }
    auto source = std::make_unique<SndfileSource>(file, info);
    return std::make_unique<AudioStream>(name, std::move(source));
}

}  // namespace Kwd
