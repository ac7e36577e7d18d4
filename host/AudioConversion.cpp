/*
 * Mixes interleaved samples to mono first, so the resampler only has one channel to handle. Audio
 * already at kSampleRate is returned straight after mixing; other rates need libsamplerate and are
 * refused in a build without it. Unusable input ends in a KwdError that names the path.
 */
#include "host/AudioInput.h"

#include "host/KwdError.h"

#if defined(KWD_WITH_SAMPLERATE)
#include <samplerate.h>
#endif

namespace kwd {

Audio ToAdapterFormat(const std::string& path, std::vector<float> interleaved, int channels, int rate) {
    if (channels < 1 || rate < 1) {
        throw KwdError(ExitBadInput, path + " has no usable audio format");
    }
    // Integer division drops an incomplete last frame: 7 values in 2 channels make 3 frames.
    const size_t frames = interleaved.size() / static_cast<size_t>(channels);
    if (frames == 0) {
        throw KwdError(ExitBadInput, path + " holds no audio");
    }
    Audio audio;
    audio.sourceRate = rate;
    audio.sourceChannels = channels;
    std::vector<float> mono(frames);
    for (size_t frame = 0; frame < frames; ++frame) {
        double sum = 0.0;
        for (int channel = 0; channel < channels; ++channel) {
            sum += interleaved[frame * static_cast<size_t>(channels) + static_cast<size_t>(channel)];
        }
        // Averaging rather than adding keeps the mix within the range of its channels: 0.5 and
        // -0.25 give 0.125.
        mono[frame] = static_cast<float>(sum / channels);
    }
    if (rate == kSampleRate) {
        audio.samples = std::move(mono);
        return audio;
    }
#if defined(KWD_WITH_SAMPLERATE)
    const double ratio = static_cast<double>(kSampleRate) / rate;
    // The 16 extra samples leave room for rounding: 8000 frames at 8000 Hz get space for 16016.
    audio.samples.resize(static_cast<size_t>(static_cast<double>(frames) * ratio) + 16);
    SRC_DATA data{};
    data.data_in = mono.data();
    data.input_frames = static_cast<long>(frames);
    data.data_out = audio.samples.data();
    data.output_frames = static_cast<long>(audio.samples.size());
    data.src_ratio = ratio;
    if (const int error = src_simple(&data, SRC_SINC_MEDIUM_QUALITY, 1); error != 0) {
        throw KwdError(ExitBadInput, path + ": cannot resample from " + std::to_string(rate) + " Hz: " + src_strerror(error));
    }
    // Cuts the buffer to what was really produced. A very short input may yield nothing, so
    // emptiness is checked again.
    audio.samples.resize(static_cast<size_t>(data.output_frames_gen));
    if (audio.samples.empty()) {
        throw KwdError(ExitBadInput, path + " holds no audio");
    }
    return audio;
#else
    throw KwdError(ExitBadInput, path + " is at " + std::to_string(rate) + " Hz; this build reads 16000 Hz audio only");
#endif
}

}  // namespace kwd
