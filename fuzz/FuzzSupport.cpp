/*
 * Gives the fuzz targets file access, paths into the shipped pack and samples, and buffers shaped
 * like engine images. PackConfiguration runs through ScratchFolder, ReadFile and WriteFile to keep
 * one rewritten configuration in the process's scratch folder. FixImageFrame and AsDeclared work
 * from opposite ends: the first makes the header agree with the bytes, the second makes the buffer
 * long enough for what the header says.
 */
#include "fuzz/FuzzSupport.h"

#include <unistd.h>
#include <zlib.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "formats/ByteOrder.h"
#include "formats/EngineImage.h"
#include "formats/EngineSample.h"
#include "support/WavFile.h"

namespace FuzzSupport {

namespace {

using KovraFormats::kEngineImageHeaderSize;
constexpr size_t kCrcOffset = 12;
constexpr uint32_t kLargestImage = 4u * 1024u * 1024u;  // the engine reads no body beyond this

// Ties the folder to the object's lifetime. The process id in the name keeps fuzz processes that
// run side by side out of each other's files.
class Scratch {
public:
    Scratch() : folder(std::filesystem::temp_directory_path() / ("kovra-fuzz-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(folder);
    }
    ~Scratch() {
        // With an error code, remove_all reports file system errors there instead of throwing; an
        // exception leaving a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
};

}  // namespace

void SilentLogger::LogFormatted(int, int, const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    // Text beyond 1023 characters is cut off, yet vsnprintf still works through the whole format
    // and its arguments.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
}

std::filesystem::path PackFolder() { return KOVRA_SOURCE_DIR "/packs/en-US"; }
std::filesystem::path SamplesFolder() { return KOVRA_SOURCE_DIR "/tools/samples/en-US"; }

// A plain text search, not an XML parse: it takes the first tag written without attributes.
// <fwBlob>a.bin</fwBlob> would give a.bin inside the pack folder.
std::filesystem::path PackFile(const std::string& element) {
    const std::vector<uint8_t> bytes = ReadFile(PackFolder() / "en-US.xml");
    const std::string xml(bytes.begin(), bytes.end());
    const std::string open = "<" + element + ">";
    const size_t start = xml.find(open);
    // A missing opening tag passes npos on to end, so the single test below covers both tags.
    const size_t end = start == std::string::npos ? start : xml.find("</" + element + ">", start);
    if (end == std::string::npos) {
        throw std::runtime_error("the pack's configuration names no " + element);
    }
    return PackFolder() / xml.substr(start + open.size(), end - start - open.size());
}

std::string PackConfiguration() {
    const std::filesystem::path copy = ScratchFolder() / "pack-configuration.xml";
    if (!std::filesystem::exists(copy)) {
        const std::vector<uint8_t> bytes = ReadFile(PackFolder() / "en-US.xml");
        std::string xml(bytes.begin(), bytes.end());
        // The pack names its folder and constraints file relative to the source tree.
        for (const std::string attribute : {"directory=\"", "constraints=\""}) {
            // Changes only the first occurrence of each attribute: directory="x" becomes
            // directory="<source tree>/x".
            const size_t start = xml.find(attribute);
            if (start == std::string::npos) {
                throw std::runtime_error("the pack's configuration has no " + attribute);
            }
            xml.insert(start + attribute.size(), KOVRA_SOURCE_DIR "/");
        }
        WriteFile(copy, {reinterpret_cast<const uint8_t*>(xml.data()), xml.size()});
    }
    return copy.string();
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in its failed state and the write then does nothing, so this
    // test covers opening too.
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::vector<int16_t> SampleAsEngineSamples(const std::string& name) {
    std::vector<int16_t> samples;
    // Converts with the same FloatToEngineSample as the detector's Feed, so both give the engine
    // equal values for equal audio.
    for (float sample : ReadWav(SamplesFolder() / name)) {
        samples.push_back(KovraFormats::FloatToEngineSample(sample));
    }
    return samples;
}

const std::filesystem::path& ScratchFolder() {
    // Created on the first call and destroyed at normal process exit; the returned reference is
    // valid until then.
    static const Scratch scratch;
    return scratch.folder;
}

void FixImageFrame(std::vector<uint8_t>& image) {
    // The writes at fixed offsets and the body length subtraction below both need a whole header.
    if (image.size() < kEngineImageHeaderSize) {
        image.resize(kEngineImageHeaderSize, 0);
    }
    // Rounds up, so 17 bytes become 20. This must come before the size and CRC are written, since
    // both cover the padding.
    image.resize((image.size() + 3) / 4 * 4, 0);
    KovraFormats::WriteLittle32(image.data() + KovraFormats::kEngineImageSizeOffset,
                                static_cast<uint32_t>(image.size()));
    KovraFormats::WriteLittle32(image.data() + kCrcOffset, uint32_t(crc32_z(0, image.data() + kEngineImageHeaderSize,
                                                                            image.size() - kEngineImageHeaderSize)));
}

std::vector<uint8_t> AsDeclared(std::vector<uint8_t> image) {
    if (image.size() < kEngineImageHeaderSize) {
        image.resize(kEngineImageHeaderSize, 0);
    }
    const uint32_t declared = KovraFormats::DeclaredEngineImageSize(image.data());
    // A 20-byte image declaring 64 grows to 64. One declaring 8 keeps its 20 bytes, as does one
    // declaring more than the limit, so a wild size field cannot force a huge allocation.
    if (declared <= kLargestImage && declared > image.size()) {
        image.resize(declared, 0);
    }
    return image;
}

}  // namespace FuzzSupport
