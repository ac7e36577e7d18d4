#pragma once

// Mono audio at another rate brought to 16 kHz across blocks, the filter's state kept between
// them (libsamplerate's medium sinc, the quality every kwd reader uses).

#include <span>
#include <string>
#include <vector>

namespace Kwd {

class Resampler {
public:
    // Throws KwdError(ExitBadInput), naming `name`, when the filter cannot be made or this build
    // has no resampler.
    Resampler(std::string name, int rate);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    int Rate() const { return rate; }
    // The 16 kHz samples for `in`; the filter holds a few back until the next block or the last.
    void Process(std::span<const float> in, bool last, std::vector<float>& out);

private:
    std::string name;
    int rate;
    double ratio;
    void* state = nullptr;
};

}  // namespace Kwd
