#include "host/audio/Resampler.h"

#include <cmath>

#include "host/audio/AudioInput.h"
#include "host/base/KwdError.h"

#if defined(KWD_WITH_SAMPLERATE)
#include <samplerate.h>
#endif

namespace Kwd {

Resampler::Resampler(std::string name, int rate)
    : name(std::move(name)), rate(rate), ratio(static_cast<double>(kSampleRate) / rate) {
#if defined(KWD_WITH_SAMPLERATE)
    int error = 0;
    state = src_new(SRC_SINC_MEDIUM_QUALITY, 1, &error);
    if (state == nullptr) {
        throw KwdError(ExitBadInput,
                       this->name + ": cannot resample from " + std::to_string(rate) + " Hz: " + src_strerror(error));
    }
#else
    throw KwdError(ExitBadInput,
                   this->name + " is at " + std::to_string(rate) + " Hz; this build reads 16000 Hz audio only");
#endif
}

Resampler::~Resampler() {
#if defined(KWD_WITH_SAMPLERATE)
    src_delete(static_cast<SRC_STATE*>(state));
#endif
}

void Resampler::Process(std::span<const float> in, bool last, std::vector<float>& out) {
    out.clear();
#if defined(KWD_WITH_SAMPLERATE)
    size_t used = 0;
    // The filter holds back a few samples; at the end it is drained until it gives nothing more.
    for (;;) {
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
        if (const int error = src_process(static_cast<SRC_STATE*>(state), &data); error != 0) {
            throw KwdError(ExitBadInput, name + ": cannot resample: " + src_strerror(error));
        }
        out.resize(before + static_cast<size_t>(data.output_frames_gen));
        used += static_cast<size_t>(data.input_frames_used);
        if (used >= in.size() && (!last || data.output_frames_gen == 0)) {
            return;
        }
    }
#else
    (void)in;
    (void)last;
#endif
}

}  // namespace Kwd
