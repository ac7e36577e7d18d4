#pragma once

// Audio at another rate brought to 16 kHz across calls, the filter's state kept between them
// (libsamplerate, the quality kwd's readers use).

#include <samplerate.h>

#include <span>
#include <vector>

namespace KovraPython {

class StreamResampler {
public:
    // Throws Kwd::KwdError when the rate is outside what kwd takes.
    explicit StreamResampler(int rate);
    ~StreamResampler();
    StreamResampler(const StreamResampler&) = delete;
    StreamResampler& operator=(const StreamResampler&) = delete;

    int Rate() const { return rate; }
    // The 16 kHz samples for `in`; a few are held back until the next call (or the last one).
    void Process(std::span<const float> in, bool last, std::vector<float>& out);

private:
    int rate;
    double ratio;
    SRC_STATE* state = nullptr;
};

}  // namespace KovraPython
