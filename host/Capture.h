#pragma once

// Live audio from a capture device, as a source of frames: PortAudio on Linux, the Windows audio
// capture API (WASAPI, shared mode) on Windows. Reading ends when `stop` is set (Ctrl-C).

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "host/AudioInput.h"

namespace Kwd {

// The default input device when `device` is empty, else the first whose name contains it.
// Throws KwdError(ExitEnvironment) when there is no such device or it cannot be opened. What the
// audio libraries print while the device is looked for and opened reaches standard error only
// with `libraryMessages`.
std::unique_ptr<FrameSource> OpenCapture(const std::string& device, const std::atomic<bool>& stop,
                                         bool libraryMessages);

struct CaptureDevice {
    std::string name;  // what --device takes (any part of it that no earlier device's name holds)
    bool isDefault = false;
    int channels = 0;       // 0: not known without opening it
    double sampleRate = 0;  // the device's own rate; 0: not known without opening it
};
// The input devices, in the order --device searches them. Throws KwdError(ExitEnvironment) when
// the audio system cannot be asked.
std::vector<CaptureDevice> ListCaptureDevices(bool libraryMessages);

// The name of the device that OpenCapture opened last, for the first line kwd prints.
std::string CaptureDeviceName();

// Called by a capture when the device dropped input: says so on standard error, once, since a
// phrase spoken then may be missed.
void NoteLostInput();

}  // namespace Kwd
