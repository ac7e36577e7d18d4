/*
 * Turns a WAV file into raw samples plus an .asoundrc that names them, then points HOME at that
 * folder in this process's environment, which children started later inherit, until the destructor
 * puts the saved values back.
 */
#include "end_to_end/AlsaCaptureDevice.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/WavFile.h"

namespace {

std::string Saved(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

AlsaCaptureDevice::AlsaCaptureDevice(const ScratchFolder& folder, const std::string& wav)
    : home(Saved("HOME")), asan(Saved("ASAN_OPTIONS")) {
    if (!wav.empty()) {
        const std::vector<float> samples = ReadWav(wav);
        std::string raw(samples.size() * sizeof(float), '\0');
        // Copies the floats byte for byte, four bytes a sample in the machine's own byte order, as
        // the raw format has no header to describe them.
        std::memcpy(raw.data(), samples.data(), raw.size());
        const std::string infile = folder.Write("capture.f32", raw);
        folder.Write(".asoundrc", std::string("pcm.") + kDevice +
                                      " {\n  type file\n  slave.pcm \"null\"\n  file \"/dev/null\"\n  infile \"" +
                                      infile + "\"\n  format \"raw\"\n}\n");
    }
    setenv("HOME", folder.Path("").c_str(), 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
}

AlsaCaptureDevice::~AlsaCaptureDevice() {
    setenv("HOME", home.c_str(), 1);
    setenv("ASAN_OPTIONS", asan.c_str(), 1);
}
