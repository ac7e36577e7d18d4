/*
 * Captures from an input device through PortAudio's blocking reads and lists the devices to choose
 * from. OpenCapture starts the library, picks a device and a rate, and hands the running stream to
 * a PortAudioSource, which then owns both the stream and the library's initialization. Every
 * successful Pa_Initialize needs its Pa_Terminate: the source's destructor does it after a good
 * opening, Fail after a bad one, and ListCaptureDevices for itself. The name of the opened device
 * is kept apart from the source, for CaptureDeviceName.
 */
#include <portaudio.h>

#include <vector>

#include "host/Capture.h"
#include "host/KwdError.h"
#include "host/QuietStderr.h"

namespace Kwd {

namespace {

// Set only when a device has been opened and started, so a failed attempt leaves the earlier name
// in place.
std::string openedName;

class PortAudioSource final : public FrameSource {
public:
    // Expects a stream that is already started and takes it over. The stop flag is held by
    // reference and must outlive the source.
    PortAudioSource(PaStream* stream, int rate, int channels, const std::atomic<bool>& stop)
        : stream(stream), rate(rate), channels(channels), stop(stop) {}
    // The order matters: the stream has to be closed before the library that owns it is shut down.
    ~PortAudioSource() override {
        Pa_StopStream(stream);
        Pa_CloseStream(stream);
        Pa_Terminate();
    }
    // A copy would stop and close the same stream a second time.
    PortAudioSource(const PortAudioSource&) = delete;
    PortAudioSource& operator=(const PortAudioSource&) = delete;

    // Reads in small pieces so that Ctrl-C is heard within a tenth of a second.
    size_t ReadFrames(float* out, size_t frames) override {
        // At 16000 Hz a piece is 1600 frames, so a request for 4000 is read as 1600, 1600 and 800,
        // with the stop flag looked at before each.
        const size_t piece = static_cast<size_t>(rate / 10);
        size_t got = 0;
        while (got < frames && !stop) {
            const size_t count = std::min(piece, frames - got);
            const PaError error =
                Pa_ReadStream(stream, out + got * static_cast<size_t>(channels), static_cast<unsigned long>(count));
            // An overflow lost some input, which a live detector can only live with.
            if (error == paInputOverflowed) {
                NoteLostInput();
            } else if (error != paNoError) {
                throw KwdError(ExitEnvironment, std::string("capture failed: ") + Pa_GetErrorText(error));
            }
            // Counted after an overflow too: the loss lies before this piece, whose buffer is
            // still filled.
            got += count;
        }
        // Fewer frames than asked for means that the stop flag was set; any other shortfall is
        // thrown.
        return got;
    }
    int Rate() const override { return rate; }
    int Channels() const override { return channels; }

private:
    PaStream* stream;
    int rate;
    int channels;
    const std::atomic<bool>& stop;
};

// For failures after Pa_Initialize has succeeded. The message is already a string of its own when
// Pa_Terminate releases the device names it was built from.
[[noreturn]] void Fail(const std::string& what, PaError error) {
    Pa_Terminate();
    throw KwdError(ExitEnvironment, what + (error != paNoError ? std::string(": ") + Pa_GetErrorText(error) : ""));
}

}  // namespace

std::unique_ptr<FrameSource> OpenCapture(const std::string& device, const std::atomic<bool>& stop,
                                         bool libraryMessages) {
    // Declared before Pa_Initialize and kept until the function returns, so it spans the library's
    // search for devices as well.
    const QuietStderr quiet(libraryMessages);
    if (const PaError error = Pa_Initialize(); error != paNoError) {
        throw KwdError(ExitEnvironment, std::string("cannot start PortAudio: ") + Pa_GetErrorText(error));
    }
    PaDeviceIndex index = Pa_GetDefaultInputDevice();
    if (!device.empty()) {
        // A requested name replaces the default entirely: if nothing matches, the call fails and
        // does not fall back to the default device.
        index = paNoDevice;
        std::string names;
        for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
            const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
            if (info == nullptr || info->maxInputChannels < 1) {
                continue;
            }
            names += (names.empty() ? "" : ", ") + std::string(info->name);
            // The first device whose name contains the text wins, and case counts. The loop runs
            // on after a match, as the list of names is needed if there is none.
            if (index == paNoDevice && std::string(info->name).find(device) != std::string::npos) {
                index = i;
            }
        }
        if (index == paNoDevice) {
            Fail("no input device named '" + device + "' (input devices: " + (names.empty() ? "none" : names) + ")",
                 paNoError);
        }
    }
    if (index == paNoDevice) {
        Fail("no default input device", paNoError);
    }
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    PaStreamParameters input{};
    input.device = index;
    // One channel, which must agree with the count given to PortAudioSource below.
    input.channelCount = 1;
    input.sampleFormat = paFloat32;
    input.suggestedLatency = info->defaultLowInputLatency;
    // 16 kHz when the device offers it; else its own rate, resampled by kwd.
    int rate = kSampleRate;
    if (Pa_IsFormatSupported(&input, nullptr, rate) != paFormatIsSupported) {
        rate = static_cast<int>(info->defaultSampleRate);
    }
    PaStream* stream = nullptr;
    if (const PaError error =
            Pa_OpenStream(&stream, &input, nullptr, rate, paFramesPerBufferUnspecified, paNoFlag, nullptr, nullptr);
        error != paNoError) {
        Fail("cannot open the input device " + std::string(info->name), error);
    }
    if (const PaError error = Pa_StartStream(stream); error != paNoError) {
        // Closed here because no source owns the stream yet and Fail only shuts down the library.
        Pa_CloseStream(stream);
        Fail("cannot start capturing from " + std::string(info->name), error);
    }
    openedName = info->name;
    return std::make_unique<PortAudioSource>(stream, rate, 1, stop);
}

std::vector<CaptureDevice> ListCaptureDevices(bool libraryMessages) {
    const QuietStderr quiet(libraryMessages);
    if (const PaError error = Pa_Initialize(); error != paNoError) {
        throw KwdError(ExitEnvironment, std::string("cannot start PortAudio: ") + Pa_GetErrorText(error));
    }
    std::vector<CaptureDevice> devices;
    // Without a default device this is paNoDevice, which equals no index, so no entry is marked as
    // the default.
    const PaDeviceIndex fallback = Pa_GetDefaultInputDevice();
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info != nullptr && info->maxInputChannels > 0) {
            devices.push_back({info->name, i == fallback, info->maxInputChannels, info->defaultSampleRate});
        }
    }
    Pa_Terminate();
    return devices;
}

// Empty until a first device has been opened; the name stays after its source is gone.
std::string CaptureDeviceName() { return openedName; }

}  // namespace Kwd
