#include "WavReader.h"

#include <sndfile.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "images/ImageFrame.h"

namespace Kwov::Tools {

bool ReadWav16kMono(const std::string& path, std::vector<int16_t>& samples, std::string& error) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        error = path + ": " + sf_strerror(nullptr);
        return false;
    }
    bool ok = true;
    if (info.samplerate != 16000 || info.channels != 1) {
        error = path + ": not 16 kHz mono";
        ok = false;
    } else {
        samples.resize(static_cast<size_t>(info.frames));
        const sf_count_t got = sf_readf_short(file, samples.data(), info.frames);
        samples.resize(static_cast<size_t>(got < 0 ? 0 : got));
    }
    sf_close(file);
    return ok;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Images are read by pointer, and a cut-short image's header promises more than the file
    // holds: zeros up to what it declares (within the engine's cap), and a few behind any file,
    // keep every read inside this buffer, and the engine refuses the image by its checksum.
    size_t kept = bytes.size() + kImageHeaderBytes;
    if (bytes.size() >= kImageHeaderBytes)
        kept = std::max<size_t>(kept, std::min(DeclaredSize(bytes.data()), kMaxImageBytes));
    bytes.resize(kept, 0);
    return true;
}

}  // namespace Kwov::Tools
