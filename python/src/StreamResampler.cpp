/*
 * Converts mono audio to the adapter's rate piece by piece with a libsamplerate state that lives
 * as long as the object. The flag for the last piece makes Process empty the filter too.
 */
#include "StreamResampler.h"

#include <cmath>
#include <string>

#include "host/AudioInput.h"
#include "host/KwdError.h"

namespace KovraPython {

StreamResampler::StreamResampler(int rate) : rate(rate), ratio(static_cast<double>(Kwd::kSampleRate) / rate) {
    Kwd::CheckAudioFormat("the audio", 1, rate);
    int error = 0;
    state = src_new(SRC_SINC_MEDIUM_QUALITY, 1, &error);
    if (state == nullptr) {
        throw Kwd::KwdError(Kwd::ExitBadInput,
                            "cannot resample from " + std::to_string(rate) + " Hz: " + src_strerror(error));
    }
}

StreamResampler::~StreamResampler() { src_delete(state); }

void StreamResampler::Process(std::span<const float> in, bool last, std::vector<float>& out) {
    out.clear();
    size_t used = 0;
    for (;;) {
        // An estimate of the output with some spare: 480 samples from 48 kHz need 160, so 416 are
        // offered. If that falls short, the loop goes round again.
        const size_t room = static_cast<size_t>(std::ceil(static_cast<double>(in.size() - used) * ratio)) + 256;
        const size_t before = out.size();
        out.resize(before + room);
        SRC_DATA data{};
        data.data_in = in.data() + used;
        data.input_frames = static_cast<long>(in.size() - used);
        data.data_out = out.data() + before;
        data.output_frames = static_cast<long>(room);
        data.src_ratio = ratio;
        data.end_of_input = last ? 1 : 0;
        if (const int error = src_process(state, &data); error != 0) {
            throw Kwd::KwdError(Kwd::ExitBadInput, std::string("cannot resample: ") + src_strerror(error));
        }
        out.resize(before + static_cast<size_t>(data.output_frames_gen));
        used += static_cast<size_t>(data.input_frames_used);
        // Input used up ends an ordinary call. The last call goes on until a round yields nothing,
        // which drains the samples still held in the filter.
        if (used >= in.size() && (!last || data.output_frames_gen == 0)) {
            return;
        }
    }
}

}  // namespace KovraPython
