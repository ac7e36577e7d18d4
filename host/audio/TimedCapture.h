#pragma once

// The input device as listen and record hear it: 16 kHz mono blocks until --seconds of audio
// have come (without it, until Ctrl-C). Ctrl-C (SIGINT, SIGTERM) ends the capture rather than
// kwd, so that what was heard is still reported; one capture at a time. A device that fails
// while it is read (a microphone pulled out) ends the capture too, and ThrowIfFailed reports it
// once the caller has said what was heard.

#include <memory>
#include <optional>
#include <string>

#include "host/audio/AudioInput.h"
#include "host/base/KwdError.h"

namespace Kwd {

class TimedCapture {
public:
    // Throws KwdError(ExitEnvironment) when the device cannot be opened (see OpenCapture).
    TimedCapture(const std::string& device, std::optional<double> seconds, bool libraryMessages);
    // The same over a source already open.
    TimedCapture(std::unique_ptr<FrameSource> source, std::optional<double> seconds);
    // Ctrl-C ends kwd again.
    ~TimedCapture();
    TimedCapture(const TimedCapture&) = delete;
    TimedCapture& operator=(const TimedCapture&) = delete;

    AudioStream& Stream() { return audio; }
    // Throws the device's failure (KwdError, ExitEnvironment) when that is what ended the capture.
    void ThrowIfFailed() const;

private:
    std::optional<KwdError> failure;
    AudioStream audio;
};

}  // namespace Kwd
