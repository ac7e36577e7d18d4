#include <sndfile.h>

#include <filesystem>

#include "host/AudioInput.h"
#include "host/KwdError.h"

namespace kwd {

Audio ReadAudioFile(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        throw KwdError(ExitBadInput, "no such audio file: " + path);
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        throw KwdError(ExitBadInput, path + " is not an audio file libsndfile can read (" + sf_strerror(nullptr) + ")");
    }
    // In blocks: a damaged header may claim any number of frames.
    const size_t channels = static_cast<size_t>(info.channels > 0 ? info.channels : 1);
    constexpr sf_count_t kBlockFrames = 65536;
    std::vector<float> interleaved;
    for (;;) {
        const size_t used = interleaved.size();
        interleaved.resize(used + static_cast<size_t>(kBlockFrames) * channels);
        const sf_count_t read = sf_readf_float(file, interleaved.data() + used, kBlockFrames);
        interleaved.resize(used + static_cast<size_t>(read > 0 ? read : 0) * channels);
        if (read < kBlockFrames) {
            break;
        }
    }
    sf_close(file);
    return ToAdapterFormat(path, std::move(interleaved), info.channels, info.samplerate);
}

}  // namespace kwd
