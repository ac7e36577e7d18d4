#pragma once

// The input device as listen and record hear it: 16 kHz mono blocks until --seconds of audio
// have come (without it, until Ctrl-C). Ctrl-C (SIGINT, SIGTERM) ends the capture rather than
// kwd, so that what was heard is still reported; one capture at a time.

#include <optional>
#include <string>

#include "host/AudioInput.h"

namespace Kwd {

class TimedCapture {
public:
    // Throws KwdError(ExitEnvironment) when the device cannot be opened (see OpenCapture).
    TimedCapture(const std::string& device, std::optional<double> seconds, bool libraryMessages);
    // Ctrl-C ends kwd again.
    ~TimedCapture();
    TimedCapture(const TimedCapture&) = delete;
    TimedCapture& operator=(const TimedCapture&) = delete;

    AudioStream& Stream() { return audio; }

private:
    AudioStream audio;
};

}  // namespace Kwd
