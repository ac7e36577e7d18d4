#pragma once

// Holds back what libraries write to standard error while it lives. The audio libraries under
// PortAudio (ALSA, JACK, OSS) print a line for every device they probe and cannot open, a
// hundred lines on a machine without a sound card and a dozen on most desktops, before kwd can
// say in one line what is wrong. Standard error goes to a temporary file meanwhile; what was
// held back is dropped, or written out at the end when `passThrough` asks for everything.

#include <cstdio>

namespace Kwd {

class QuietStderr {
public:
    explicit QuietStderr(bool passThrough);
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    bool passThrough;
    std::FILE* held = nullptr;
    int saved = -1;
};

}  // namespace Kwd
