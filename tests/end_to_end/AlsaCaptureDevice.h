#pragma once

// An ALSA capture device for the child kwd, so that listen and record need no microphone: HOME
// points at a scratch folder whose .asoundrc defines kDevice, ALSA's file plugin handing out the
// samples of a prepared file. They are written as the 32-bit floats kwd asks PortAudio for, so
// that no ALSA conversion sits between: through one (type plug), PortAudio's reads lose
// stretches of the file. The device is as fast as kwd reads; past the file's end it repeats the
// file's last few samples.
//
// ALSA keeps its parsed configuration until the process ends (its own allocation, not kwd's), so
// the leak check of sanitizer builds is off for the child while this lives.

#include <string>

#include "end_to_end/KwdTestFiles.h"

class AlsaCaptureDevice {
public:
    static constexpr const char* kDevice = "kwdcapture";

    // The device hands out the samples of `wav` (16 kHz mono); without one, HOME holds no
    // .asoundrc and ALSA has only its own devices.
    explicit AlsaCaptureDevice(const ScratchFolder& home, const std::string& wav = "");
    ~AlsaCaptureDevice();
    AlsaCaptureDevice(const AlsaCaptureDevice&) = delete;
    AlsaCaptureDevice& operator=(const AlsaCaptureDevice&) = delete;

private:
    std::string home;
    std::string asan;
};
