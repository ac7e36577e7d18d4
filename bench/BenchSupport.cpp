/*
 * Builds what the benchmarks run on: file bytes and WAV samples, COM buffers and streams filled
 * from memory, and a temporary configuration file from which an adapter is created. Input that
 * cannot be read and COM objects that cannot be created end in std::runtime_error. A Configuration
 * owns its file from constructor to destructor, so it must be alive when Adapter passes its path
 * on.
 */
#include "BenchSupport.h"

#include <sndfile.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>
#include <stdexcept>

namespace KovraBench {

std::filesystem::path SourceDir() { return KOVRA_SOURCE_DIR; }

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<float> ReadWav(const std::filesystem::path& path) {
    // libsndfile expects a zeroed format field when a file is opened for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.string().c_str(), SFM_READ, &info);
    // Other rates are refused, not resampled, because the benchmarks compute audio seconds as
    // samples divided by 16000.
    if (file == nullptr || info.channels != 1 || info.samplerate != 16000)
        throw std::runtime_error("not a 16 kHz mono recording: " + path.string());
    // With one channel a frame is one sample, so the frame count sizes the vector.
    std::vector<float> samples(static_cast<size_t>(info.frames));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

MediaBufferPtr Recording(const std::vector<float>& samples) {
    const auto bytes = static_cast<DWORD>(samples.size() * sizeof(float));
    IMFMediaBuffer* created = nullptr;
    if (FAILED(MFCreateMemoryBuffer(bytes, &created))) throw std::runtime_error("MFCreateMemoryBuffer failed");
    MediaBufferPtr buffer(created);
    BYTE* data = nullptr;
    buffer->Lock(&data, nullptr, nullptr);
    std::memcpy(data, samples.data(), bytes);
    buffer->Unlock();
    // A new memory buffer reports a current length of 0, and copying into it does not change that;
    // one second of audio sets 64000 bytes here.
    buffer->SetCurrentLength(bytes);
    return buffer;
}

StreamPtr MemoryStream(const std::vector<uint8_t>& content) {
    IStream* created = nullptr;
    // The null handle lets the stream allocate its own memory, and TRUE frees that memory with the
    // last Release.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &created))) throw std::runtime_error("no memory stream");
    StreamPtr stream(created);
    // Writing leaves the position after the last byte, so a reader must seek back to the start.
    if (!content.empty()) stream->Write(content.data(), static_cast<ULONG>(content.size()), nullptr);
    return stream;
}

// The count and process id keep parallel runs apart, but two live objects with the same count in
// one process would share one file.
Configuration::Configuration(int count)
    : path(std::filesystem::temp_directory_path() /
           ("kovra-bench-" + std::to_string(count) + "-" + std::to_string(::getpid()) + ".xml")) {
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KeywordDetectorConfiguration directory=\"" << Packs().string()
        << "\" constraints=\"" << (Packs() / "en-US/en-US-constraints.txt").string() << "\">\n";
    for (int i = 0; i < count; ++i) {
        const bool german = i == 1;
        const std::string tag = german ? "de-DE" : "en-US";
        // A count of 3 gives the ids 1033, 1031 and 2002, so no id repeats.
        const int id = i == 0 ? kEnglish : german ? kGerman : 2000 + i;
        xml << "  <language id=\"" << id << "\" qualityThreshold=\"7\">\n";
        // Only the first entry spells out std::pair; the others take their type from it.
        for (const auto& [element, suffix] : {std::pair{"keyphraseModel", "keyphrase.bin"},
                                              {"acousticModel", "acoustic.bin"},
                                              {"znormPopulation", "znorm.bin"},
                                              {"fwBlob", "fwblob.bin"},
                                              {"preDefinedKpdSensitivity", "predefined-threshold.txt"},
                                              {"userDefinedKpdSensitivity", "user-threshold.txt"}})
            xml << "    <" << element << ">" << tag << "/" << tag << "-" << suffix << "</" << element << ">\n";
        xml << "  </language>\n";
    }
    xml << "</KeywordDetectorConfiguration>\n";
    // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the constructor returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << xml.str();
}

Configuration::~Configuration() {
    // The error_code overload reports failure without throwing, which a destructor needs.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

AdapterPtr Adapter(const Configuration& configuration, IKovraKeywordDetectorLogger& logger) {
    // Blocks given to ParseDetectionResultData must carry this same kPattern, as the one in
    // BM_DetectionParsing does.
    return KeywordDetectorAdapterImplementation::CreateKeywordDetectorAdapterImpl(&logger, configuration.path.string(),
                                                                                  "1.0.0", kPattern);
}

}  // namespace KovraBench
