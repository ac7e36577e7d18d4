#pragma once

// A one-line progress bar on standard error, drawn only when that is a terminal and the input
// is long enough for the wait to show.

#include <cstdint>

namespace Kwd {

class ProgressBar {
public:
    // `total` in samples; nothing is drawn when `enabled` is false, standard error is not a
    // terminal, or the input is shorter than kShortestSeconds.
    ProgressBar(uint64_t total, bool enabled);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void Update(uint64_t done);
    void Finish();

    static constexpr double kShortestSeconds = 5.0;

private:
    uint64_t total;
    bool drawing;
    int lastPercent = -1;
};

}  // namespace Kwd
