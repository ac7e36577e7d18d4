// kwd's audio file reader on arbitrary file contents: libsndfile with resampling (Linux), or the
// Windows build's own WAV reader, whichever this target is linked with. The input becomes an
// anonymous in-memory file that the reader opens by path, as it opens any file. An input that
// begins with a zero byte is read as headerless samples instead (--raw), in the format that
// its next five bytes give: rate (3 bytes), sample type, channels.

#include <sys/mman.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "support/OpenDescriptors.h"
#include "host/audio/AudioInput.h"
#include "host/base/KwdError.h"

namespace {

class MemoryFile {
public:
    MemoryFile() : descriptor(::memfd_create("kwd-audio", 0)) {}
    ~MemoryFile() { ::close(descriptor); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    bool Hold(const uint8_t* data, size_t size) {
        if (descriptor < 0 || ::ftruncate(descriptor, 0) != 0) {
            return false;
        }
        size_t written = 0;
        while (written < size) {
            const ssize_t done = ::pwrite(descriptor, data + written, size - written, static_cast<off_t>(written));
            if (done <= 0) {
                return false;
            }
            written += static_cast<size_t>(done);
        }
        return true;
    }
    std::string Path() const { return "/proc/self/fd/" + std::to_string(descriptor); }

private:
    int descriptor;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFile file;
    std::optional<Kwd::RawFormat> raw;
    constexpr size_t kRawOptions = 6;
    if (size >= kRawOptions && data[0] == 0) {
        raw.emplace();
        raw->rate = data[1] | data[2] << 8 | data[3] << 16;
        raw->sample = data[4] & 1 ? Kwd::RawFormat::Sample::F32 : Kwd::RawFormat::Sample::S16;
        raw->channels = data[5];
        data += kRawOptions;
        size -= kRawOptions;
    }
    if (!file.Hold(data, size)) {
        __builtin_trap();
    }
    // Counted around each input: what libFuzzer holds open between inputs varies.
    const size_t descriptors = OpenDescriptors();
    try {
        const Kwd::Audio audio = Kwd::ReadAudioFile(file.Path(), raw);
        if (audio.samples.empty()) {
            __builtin_trap();  // a reader hands out audio or says why not
        }
    } catch (const Kwd::KwdError& error) {
        if (error.exitCode != Kwd::ExitBadInput) {
            __builtin_trap();
        }
    }
    if (OpenDescriptors() > descriptors) {
        __builtin_trap();  // the reader left a file open
    }
    return 0;
}
