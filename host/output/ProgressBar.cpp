/*
 * Draws a percentage bar on standard error, rewriting one line in place; whether to draw is
 * settled once in the constructor, and finishing clears the line and turns later calls into
 * no-ops.
 */
#include "host/output/ProgressBar.h"

#include <cstdio>

#include "host/audio/AudioInput.h"

#if defined(_WIN32)
#include <io.h>
#define KWD_ISATTY _isatty
#define KWD_FILENO _fileno
#else
#include <unistd.h>
#define KWD_ISATTY isatty
#define KWD_FILENO fileno
#endif

namespace Kwd {

namespace {
constexpr int kWidth = 40;
}

ProgressBar::ProgressBar(uint64_t total, bool enabled)
    : total(total),
      drawing(enabled && total > 0 && static_cast<double>(total) >= kShortestSeconds * kSampleRate &&
              KWD_ISATTY(KWD_FILENO(stderr)) != 0) {}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Update(uint64_t done) {
    if (!drawing) {
        return;
    }
    // Drawing implies a total above zero, so the division is defined; a count past the total shows
    // as 100.
    const int percent = static_cast<int>(done >= total ? 100 : done * 100 / total);
    if (percent == lastPercent) {
        return;
    }
    lastPercent = percent;
    char bar[kWidth + 1];
    // At 37 percent, 37 * 40 / 100 gives 14 filled cells.
    const int filled = percent * kWidth / 100;
    for (int i = 0; i < kWidth; ++i) {
        bar[i] = i < filled ? '#' : '.';
    }
    bar[kWidth] = '\0';
    std::fprintf(stderr, "\r[%s] %3d%%", bar, percent);
    std::fflush(stderr);
}

void ProgressBar::Finish() {
    if (!drawing) {
        return;
    }
    // Clear the line so that what follows starts clean.
    std::fprintf(stderr, "\r%*s\r", kWidth + 8, "");
    std::fflush(stderr);
    drawing = false;
}

}  // namespace Kwd
