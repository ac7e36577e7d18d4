// Log texts in this file are contract: hosts and tests match them character for character, typos included.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <locale>
#include <new>
#include <span>
#include <string>
#include <utility>

#include "common/LogLevel.h"
#include "common/LogLine.h"
#include "configuration/ConfigurationReader.h"
#include "configuration/FilePath.h"
#include "configuration/RegularFile.h"
#include "formats/EngineImage.h"
#include "formats/ScoreUnits.h"

namespace {

constexpr int flag = 1;

}  // namespace

HRESULT ConfigurationReader::LoadFile(const std::string& directory, const std::string& fileName, uint8_t** buffer,
                                      uint32_t* size) {
    // Only a regular file is opened for reading: a FIFO or a device named as a model file would
    // block the call or never end.
    RegularFile file(FilePath::InFolder(directory, fileName));
    if (!file.IsOpen()) {
        logger->LogFormatted(LogLevel::Unusable, flag, "[LoadFile] Failed to load file: %s.", fileName.c_str());
        return E_FAIL;
    }

    const uint64_t length = file.Length();
    if (length == 0) {
        logger->LogFormatted(LogLevel::Unusable, flag, "[LoadFile] The file: %s  is empty.", fileName.c_str());
        return E_FAIL;
    }
    // Refused before anything is allocated: no engine's image is that large, and a sparse file
    // of gigabytes would otherwise cost as much memory on every call.
    if (length > maxModelFileBytes) {
        logger->LogFormatted(LogLevel::Unusable, flag, "[LoadFile] Failed to load file: %s.", fileName.c_str());
        return E_FAIL;
    }
    // The engine takes an image without its length and reads a whole header before it can refuse
    // one, so a file shorter than that, of whatever kind, is handed over followed by zeros up to it.
    const size_t allocated = std::max(static_cast<size_t>(length), KovraFormats::kEngineImageHeaderSize);
    *buffer = new (std::nothrow) uint8_t[allocated];
    if (*buffer == nullptr) {
        logger->LogFormatted(LogLevel::Unusable, flag, "[LoadFile] Failed to allocate memory for data from file: %s.",
                             fileName.c_str());
        return E_FAIL;
    }

    // Only the padding is zeroed: the file's bytes fill the rest.
    std::fill(*buffer + length, *buffer + allocated, uint8_t{0});
    const bool read = file.ReadExactly(*buffer, static_cast<size_t>(length));
    // A partly filled image must never pass for the whole model, nor a reference engine image
    // whose header promises more (or fewer) bytes than the file holds: the engine has no length.
    const std::span<const uint8_t> image(*buffer, static_cast<size_t>(length));
    if (!read || (KovraFormats::BeginsWithEngineImageMagic(image) && !KovraFormats::HoldsDeclaredEngineImage(image))) {
        delete[] * buffer;
        *buffer = nullptr;
        logger->LogFormatted(LogLevel::Unusable, flag, "[LoadFile] Failed to load file: %s.", fileName.c_str());
        return E_FAIL;
    }
    if (size != nullptr) {
        *size = static_cast<uint32_t>(length);
    }
    return S_OK;
}

HRESULT ConfigurationReader::ReadThresholdFile(const std::string& directory, const std::string& fileName,
                                               int32_t* threshold) {
    std::ifstream file;
    FilePath::OpenWindowsPath(file, FilePath::InFolder(directory, fileName), std::ios::in);
    if (!file.is_open()) {
        logger->Log(LogLevel::Unusable, flag, LogLine<"[ReadThresholdFile] Failed to open threshold file.">());
        return E_FAIL;
    }

    // Text that is no number leaves 0; a number beyond the double range reads as its largest value.
    file.imbue(std::locale::classic());
    double value = 0.0;
    file >> value;

    const double rounded = KovraFormats::ScoreToUnits(value);
    if (!(rounded >= std::numeric_limits<int32_t>::min() && rounded <= std::numeric_limits<int32_t>::max())) {
        logger->Log(LogLevel::Unusable, flag, LogLine<"[ReadThresholdFile] Threshold value out of range.">());
        return E_FAIL;
    }
    *threshold = static_cast<int32_t>(rounded);
    return S_OK;
}

ConfigurationReader::FirstLine ConfigurationReader::ReadFirstLine(const std::string& path, std::string* line) {
    std::ifstream file;
    FilePath::Open(file, path, std::ios::in);
    if (!file.is_open()) {
        return FirstLine::NotOpened;
    }
    // One byte more than the limit may be a carriage return before the line feed.
    std::string text;
    [[maybe_unused]] bool lineFeed = false;  // only read where text mode keeps the carriage return
    for (char c = 0; text.size() <= maxConstraintsLine + 1 && file.get(c);) {
        if (c == '\n') {
            lineFeed = true;
            break;
        }
        text.push_back(c);
    }
#ifndef _WIN32
    // Text mode keeps the carriage return of a CRLF pair here; on Windows it reads as one line feed.
    if (lineFeed && !text.empty() && text.back() == '\r') {
        text.pop_back();
    }
#endif
    if (text.size() > maxConstraintsLine) {
        return FirstLine::TooLong;
    }
    *line = std::move(text);
    return FirstLine::Read;
}
