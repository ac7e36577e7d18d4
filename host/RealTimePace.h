#pragma once

// kwd detect --realtime: input handed on no sooner than a microphone would have heard it, so that
// what kwd reports, and when, is what a live listener would see.

#include <chrono>
#include <cstddef>

namespace Kwd {

class RealTimePace {
public:
    RealTimePace();
    // Waits until `samples` more 16 kHz samples would have been heard since the last call.
    void Heard(size_t samples);
    // Seconds since the input began.
    double Elapsed() const;

private:
    std::chrono::steady_clock::time_point start;
    size_t heard = 0;
};

}  // namespace Kwd
