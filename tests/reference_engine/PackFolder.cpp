/*
 * Copies the top-level files of a language pack into a fresh temporary folder, adds a
 * configuration that points into that copy, and removes the folder on destruction. The constructor
 * cuts the language entry out of the pack's XML by plain text search and keeps it. The accessors
 * look an element up in that kept entry and then open the named file in the folder, so bytes
 * stored by Write show in later reads while the source pack stays as it was.
 */
#include "reference_engine/PackFolder.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace {

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The text between `open` and the next `close` after it, or throws.
std::string Between(const std::string& text, const std::string& open, const std::string& close, bool keepTags = false) {
    // The search for the closing text starts behind the opening one, which may itself end in the
    // closing quote. For constraints="abc" the opening takes 13 characters and the closing quote
    // is at 16, so three characters are returned. A missing opening passes npos on, and one check
    // covers both cases.
    const size_t start = text.find(open);
    const size_t end = start == std::string::npos ? start : text.find(close, start + open.size());
    if (end == std::string::npos) {
        throw std::runtime_error("pack configuration has no " + open);
    }
    return keepTags ? text.substr(start, end + close.size() - start)
                    : text.substr(start + open.size(), end - start - open.size());
}

std::filesystem::path UniqueFolder() {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate =
            std::filesystem::temp_directory_path() /
            ("kovra-pack-" + std::to_string(stamp) + "-" + std::to_string(counter++));
        // False means that the name is already taken; the next attempt keeps the stamp and draws a
        // new counter value.
        if (std::filesystem::create_directory(candidate)) {
            return candidate;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

}  // namespace

PackFolder::PackFolder(const std::filesystem::path& pack) : folder(UniqueFolder()) {
    std::string xml;
    for (const auto& entry : std::filesystem::directory_iterator(pack)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        std::filesystem::copy_file(entry.path(), folder / entry.path().filename());
        if (entry.path().extension() == ".xml") {
            xml = ReadText(entry.path());
        }
    }
    if (xml.empty()) {
        throw std::runtime_error("no configuration XML in " + pack.string());
    }

    languageElement = Between(xml, "<language ", "</language>", true);
    const std::string constraints = Between(xml, "constraints=\"", "\"");
    // The copies lie flat in the folder, so only the file name of the constraints path still
    // applies.
    const std::string constraintsName = std::filesystem::path(constraints).filename().string();
    const std::string configuration =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<KeywordDetectorConfiguration directory=\"" +
        folder.string() + "\" constraints=\"" + (folder / constraintsName).string() + "\">\n  " + languageElement +
        "\n</KeywordDetectorConfiguration>\n";
    std::ofstream(folder / "configuration.xml", std::ios::binary) << configuration;
}

PackFolder::~PackFolder() {
    // The overload with an error code does not report a failed removal by an exception, which must
    // not leave a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

std::string PackFolder::FileOf(const std::string& element) const {
    return Between(languageElement, "<" + element + ">", "</" + element + ">");
}

std::vector<uint8_t> PackFolder::Read(const std::string& element) const {
    const std::string text = ReadText(folder / FileOf(element));
    return std::vector<uint8_t>(text.begin(), text.end());
}

void PackFolder::Write(const std::string& element, const std::vector<uint8_t>& bytes) const {
    std::ofstream file(folder / FileOf(element), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        throw std::runtime_error("cannot write " + FileOf(element));
    }
}

int32_t PackFolder::ThresholdOf(const std::string& element) const {
    std::istringstream text(ReadText(folder / FileOf(element)));
    // The classic locale keeps the point as decimal separator whatever the global locale is. A
    // file holding 0.35 gives 89.6 and so 90.
    text.imbue(std::locale::classic());
    double value = 0.0;
    text >> value;
    return static_cast<int32_t>(std::lround(value * 256.0));
}

int32_t PackFolder::QualityThreshold() const {
    return std::stoi(Between(languageElement, "qualityThreshold=\"", "\""));
}
