/*
 * Holds the caller back to the speed of live audio by sleeping until the samples counted so far
 * would have been spoken.
 */
#include "host/RealTimePace.h"

#include <thread>

#include "host/AudioInput.h"

namespace Kwd {

RealTimePace::RealTimePace() : start(std::chrono::steady_clock::now()) {}

void RealTimePace::Heard(size_t samples) {
    heard += samples;
    // Reckoned from the start and the total, so delays do not add up: 24000 samples at 16 kHz are
    // due at 1.5 s, and a late caller does not sleep.
    const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(static_cast<double>(heard) / kSampleRate));
    std::this_thread::sleep_until(due);
}

double RealTimePace::Elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace Kwd
