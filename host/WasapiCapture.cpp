#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmreg.h>
#include <propidl.h>

#include <cstring>
#include <thread>
#include <vector>

#include "host/Capture.h"
#include "host/KwdError.h"

// The Windows audio capture API in shared mode, polled every few milliseconds and handed on as
// float frames. Endpoints mix at 44.1 or 48 kHz: the audio engine is asked to deliver 16 kHz mono
// float itself, which spares kwd the resampling. Where it refuses, the endpoint's own mix format
// is taken and resampled like a file.

namespace Kwd {

namespace {

// Set by OpenCapture once it has chosen an endpoint and read by CaptureDeviceName; a later
// OpenCapture replaces it.
std::string openedName;

const CLSID kEnumerator = __uuidof(MMDeviceEnumerator);
const IID kEnumeratorInterface = __uuidof(IMMDeviceEnumerator);
const IID kAudioClient = __uuidof(IAudioClient);
const IID kCaptureClient = __uuidof(IAudioCaptureClient);
constexpr REFERENCE_TIME kBufferDuration = 2000000;  // 200 ms in 100 ns units

// Takes the pointer by reference and clears it, so a second call does nothing; null is accepted,
// which the failure paths of OpenCapture rely on.
template <typename T>
void ReleaseAndClear(T*& object) {
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

std::string Narrow(const wchar_t* text) {
    if (text == nullptr) {
        return "";
    }
    // With -1 as the input length, the count includes the terminator: "Mic" gives 4, and the
    // string gets 3 characters. The second call writes all 4 bytes, the last one onto the string's
    // own terminator. A failed conversion gives 0 and so an empty string.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(length > 0 ? length - 1 : 0), '\0');
    if (length > 1) {
        WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), length, nullptr, nullptr);
    }
    return narrow;
}

bool IsFloat(const WAVEFORMATEX* format) {
    if (format->wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
        return true;
    }
    // An extensible format keeps its real type in SubFormat, whose first field holds the plain
    // format tag for the standard types. The 22 bytes are what that structure adds to
    // WAVEFORMATEX; with fewer, SubFormat must not be read.
    if (format->wFormatTag == WAVE_FORMAT_EXTENSIBLE && format->cbSize >= 22) {
        const auto* extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(format);
        return extensible->SubFormat.Data1 == WAVE_FORMAT_IEEE_FLOAT;
    }
    return false;
}

// Shared mode converts rate and channels for the client (Windows 7 and later).
constexpr DWORD kConvertToAdapterFormat = AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;

// What the adapter takes, 16 kHz mono 32-bit float, in memory the source frees as it frees a mix format.
WAVEFORMATEX* AdapterFormat() {
    auto* format = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(sizeof(WAVEFORMATEX)));
    // When there is no memory, null goes back and OpenCapture turns to the mix format.
    if (format != nullptr) {
        *format = WAVEFORMATEX{};
        format->wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
        format->nChannels = 1;
        format->nSamplesPerSec = kSampleRate;
        format->wBitsPerSample = 32;
        // One channel of 32 bits makes 4 bytes a frame, and so 64000 bytes a second at 16 kHz;
        // Windows expects these fields to agree with each other.
        format->nBlockAlign = 4;
        format->nAvgBytesPerSec = kSampleRate * 4;
    }
    return format;
}

// Owns client, capture and format from construction on. stop is only borrowed and has to outlive
// the source. pending holds whole frames, since samples are added and taken in multiples of the
// channel count.
class WasapiSource final : public FrameSource {
public:
    WasapiSource(IAudioClient* client, IAudioCaptureClient* capture, WAVEFORMATEX* format,
                 const std::atomic<bool>& stop)
        : client(client), capture(capture), format(format), stop(stop), isFloat(IsFloat(format)) {}
    ~WasapiSource() override {
        // The stream is stopped before its interfaces are released.
        client->Stop();
        ReleaseAndClear(capture);
        ReleaseAndClear(client);
        CoTaskMemFree(format);
    }
    WasapiSource(const WasapiSource&) = delete;
    WasapiSource& operator=(const WasapiSource&) = delete;

    // Serves what is pending before it asks the device again. If a packet brings 480 frames and
    // 320 are wanted, 320 are copied and 160 wait for the next call. A count below frames means
    // that stop was set.
    size_t ReadFrames(float* out, size_t frames) override {
        const size_t channels = format->nChannels;
        size_t got = 0;
        while (got < frames && !stop) {
            if (pending.size() >= channels) {
                const size_t count = std::min(frames - got, pending.size() / channels);
                std::memcpy(out + got * channels, pending.data(), count * channels * sizeof(float));
                pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(count * channels));
                got += count;
                continue;
            }
            BYTE* data = nullptr;
            UINT32 available = 0;
            DWORD flags = 0;
            const HRESULT result = capture->GetBuffer(&data, &available, &flags, nullptr, nullptr);
            // AUDCLNT_S_BUFFER_EMPTY is itself a success code, so it has to be told apart from a
            // packet of no frames: only the latter took a buffer that must be given back.
            if (result == AUDCLNT_S_BUFFER_EMPTY || (SUCCEEDED(result) && available == 0)) {
                if (SUCCEEDED(result) && result != AUDCLNT_S_BUFFER_EMPTY) {
                    capture->ReleaseBuffer(0);
                }
                // The wait is short against the 200 ms buffer, so packets are fetched long before
                // it fills, and stop is looked at again after each wait.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (FAILED(result)) {
                throw KwdError(ExitEnvironment,
                               "capture failed: error " + std::to_string(static_cast<unsigned long>(result)));
            }
            // Drivers often flag the first packet after the start; only a later gap lost input.
            if ((flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY) != 0 && receivedAny) {
                NoteLostInput();
            }
            // Set after the gap test, so that the first packet cannot count as lost input.
            receivedAny = true;
            const size_t values = static_cast<size_t>(available) * channels;
            const size_t start = pending.size();
            // The new samples start as zeros. For a packet flagged silent they stay so, because
            // its data is to be ignored.
            pending.resize(start + values, 0.0f);
            if ((flags & AUDCLNT_BUFFERFLAGS_SILENT) == 0) {
                for (size_t i = 0; i < values; ++i) {
                    if (isFloat) {
                        std::memcpy(&pending[start + i], data + i * 4, 4);
                    } else if (format->wBitsPerSample == 16) {
                        int16_t sample = 0;
                        std::memcpy(&sample, data + i * 2, 2);
                        // Full scale becomes -1 to just below 1: -32768 gives -1.0 and 16384 gives
                        // 0.5.
                        pending[start + i] = static_cast<float>(sample) / 32768.0f;
                    } else if (format->wBitsPerSample == 32) {
                        int32_t sample = 0;
                        std::memcpy(&sample, data + i * 4, 4);
                        // The same scale for 32 bits: 1073741824 gives 0.5.
                        pending[start + i] = static_cast<float>(static_cast<double>(sample) / 2147483648.0);
                    }
                }
            }
            // The whole packet goes back at once, as its samples are already in pending; the next
            // GetBuffer needs this one released.
            capture->ReleaseBuffer(available);
        }
        return got;
    }
    // This is the rate of the accepted format, so a time limit counted from it fits either case: 3
    // s are 48000 frames at 16 kHz and 144000 at 48 kHz.
    int Rate() const override { return static_cast<int>(format->nSamplesPerSec); }
    int Channels() const override { return format->nChannels; }

private:
    IAudioClient* client;
    IAudioCaptureClient* capture;
    WAVEFORMATEX* format;
    const std::atomic<bool>& stop;
    bool isFloat;
    std::vector<float> pending;
    bool receivedAny = false;
};

// HRESULT is signed, so it is cast before printing; E_OUTOFMEMORY reads 0x8007000E, 10 characters
// that fit the buffer with their terminator.
[[noreturn]] void Fail(const std::string& what, HRESULT result) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    throw KwdError(ExitEnvironment, what + " (" + code + ")");
}

// The endpoint's friendly name ("Microphone (USB Audio)"), as the sound settings show it; its id
// where the endpoint has none.
std::string EndpointName(IMMDevice* endpoint) {
    // PKEY_Device_FriendlyName, spelled out so that no property-key library is needed.
    constexpr PROPERTYKEY kFriendlyName = {
        {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};
    std::string name;
    IPropertyStore* properties = nullptr;
    if (SUCCEEDED(endpoint->OpenPropertyStore(STGM_READ, &properties))) {
        PROPVARIANT value;
        PropVariantInit(&value);
        // The type is checked before the string member of the union is read. Narrow copies the
        // text, which PropVariantClear then frees.
        if (SUCCEEDED(properties->GetValue(kFriendlyName, &value)) && value.vt == VT_LPWSTR) {
            name = Narrow(value.pwszVal);
        }
        PropVariantClear(&value);
        properties->Release();
    }
    LPWSTR id = nullptr;
    if (name.empty() && SUCCEEDED(endpoint->GetId(&id))) {
        name = Narrow(id);
        CoTaskMemFree(id);
    }
    return name;
}

}  // namespace

// Goes through enumerator, endpoint, client and capture service in turn, releasing what it holds
// before it throws. The last parameter has no name because it has no effect here. stop is kept by
// reference in the source returned.
std::unique_ptr<FrameSource> OpenCapture(const std::string& device, const std::atomic<bool>& stop, bool) {
    IMMDeviceEnumerator* enumerator = nullptr;
    HRESULT result =
        CoCreateInstance(kEnumerator, nullptr, CLSCTX_ALL, kEnumeratorInterface, reinterpret_cast<void**>(&enumerator));
    if (FAILED(result)) {
        Fail("cannot list the audio devices", result);
    }
    IMMDevice* endpoint = nullptr;
    if (device.empty()) {
        result = enumerator->GetDefaultAudioEndpoint(eCapture, eConsole, &endpoint);
    } else {
        IMMDeviceCollection* all = nullptr;
        result = enumerator->EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE, &all);
        UINT count = 0;
        // When the listing fails, count stays 0 and the loop is skipped, so the error below says
        // that there are none.
        if (SUCCEEDED(result)) {
            all->GetCount(&count);
        }
        std::string names;
        for (UINT i = 0; i < count; ++i) {
            IMMDevice* candidate = nullptr;
            if (SUCCEEDED(all->Item(i, &candidate))) {
                const std::string name = EndpointName(candidate);
                // The names of all devices are gathered even after a match, for the error message
                // when nothing matches.
                names += (names.empty() ? "" : ", ") + name;
                // The first name containing the text wins, capitals included: "USB" finds
                // "Microphone (USB Audio)", "usb" does not. The chosen endpoint keeps its
                // reference, the others are released.
                if (endpoint == nullptr && name.find(device) != std::string::npos) {
                    endpoint = candidate;
                } else {
                    candidate->Release();
                }
            }
        }
        ReleaseAndClear(all);
        if (endpoint == nullptr) {
            enumerator->Release();
            throw KwdError(ExitEnvironment, "no input device named '" + device +
                                                "' (input devices: " + (names.empty() ? "none" : names) + ")");
        }
    }
    enumerator->Release();
    if (FAILED(result) || endpoint == nullptr) {
        Fail("no default input device", result);
    }
    openedName = EndpointName(endpoint);
    IAudioClient* client = nullptr;
    result = endpoint->Activate(kAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client));
    if (FAILED(result)) {
        endpoint->Release();
        Fail("cannot open the input device", result);
    }
    WAVEFORMATEX* format = AdapterFormat();
    result = format == nullptr ? E_OUTOFMEMORY
                               : client->Initialize(AUDCLNT_SHAREMODE_SHARED, kConvertToAdapterFormat, kBufferDuration,
                                                    0, format, nullptr);
    if (FAILED(result)) {
        // A client whose Initialize failed is not tried again: a fresh one takes the mix format.
        CoTaskMemFree(format);
        // Cleared so that the cleanup below does not free it twice if the second attempt fails
        // before it gets a mix format.
        format = nullptr;
        client->Release();
        client = nullptr;
        result = endpoint->Activate(kAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client));
        if (SUCCEEDED(result)) {
            result = client->GetMixFormat(&format);
        }
        if (SUCCEEDED(result)) {
            // No conversion flags this time: the endpoint's own format needs none.
            result = client->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, kBufferDuration, 0, format, nullptr);
        }
    }
    endpoint->Release();
    IAudioCaptureClient* capture = nullptr;
    // Each step runs only if the one before succeeded, so result still holds the first failure
    // when it is tested below.
    if (SUCCEEDED(result)) {
        result = client->GetService(kCaptureClient, reinterpret_cast<void**>(&capture));
    }
    if (SUCCEEDED(result)) {
        result = client->Start();
    }
    if (FAILED(result)) {
        ReleaseAndClear(capture);
        ReleaseAndClear(client);
        CoTaskMemFree(format);
        Fail("cannot start capturing", result);
    }
    return std::make_unique<WasapiSource>(client, capture, format, stop);
}

std::vector<CaptureDevice> ListCaptureDevices(bool) {
    IMMDeviceEnumerator* enumerator = nullptr;
    HRESULT result =
        CoCreateInstance(kEnumerator, nullptr, CLSCTX_ALL, kEnumeratorInterface, reinterpret_cast<void**>(&enumerator));
    if (FAILED(result)) {
        Fail("cannot list the audio devices", result);
    }
    std::string defaultName;
    IMMDevice* fallback = nullptr;
    if (SUCCEEDED(enumerator->GetDefaultAudioEndpoint(eCapture, eConsole, &fallback))) {
        defaultName = EndpointName(fallback);
        fallback->Release();
    }
    IMMDeviceCollection* all = nullptr;
    result = enumerator->EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE, &all);
    enumerator->Release();
    if (FAILED(result)) {
        Fail("cannot list the audio devices", result);
    }
    UINT count = 0;
    all->GetCount(&count);
    std::vector<CaptureDevice> devices;
    for (UINT i = 0; i < count; ++i) {
        IMMDevice* endpoint = nullptr;
        if (SUCCEEDED(all->Item(i, &endpoint))) {
            // The shared-mode format is known only once a client is activated: listed as unknown.
            const std::string name = EndpointName(endpoint);
            devices.push_back({name, name == defaultName, 0, 0});
            endpoint->Release();
        }
    }
    all->Release();
    return devices;
}

std::string CaptureDeviceName() { return openedName; }

}  // namespace Kwd
