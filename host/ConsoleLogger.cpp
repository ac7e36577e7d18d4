/*
 * Receives the adapter's messages, remembers them and passes on those the level lets through. The
 * logging calls all end in Write, which stores the line first and filters second, so HeardLine and
 * FirstFailure can answer about messages that were never shown. A line that passes goes to the
 * sink or standard error, and also to the log file when one is open.
 */
#include "host/ConsoleLogger.h"

#include <cinttypes>
#include <cstdarg>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace Kwd {

namespace {

const char* LevelName(int level) {
    switch (level) {
    case 1:
        return "ERROR";
    case 2:
        return "WARNING";
    case 3:
        return "NOTICE";
    case 4:
        return "INFO";
    case 5:
        return "DETAIL";
    default:
        return "LEVEL";
    }
}

// The status goes through an unsigned type so that a negative one prints as its eight hex digits:
// -1 becomes 0xFFFFFFFF.
std::string WithStatus(const std::string& message, uint32_t status) {
    char text[32];
    std::snprintf(text, sizeof text, " (status 0x%08" PRIX32 ")", status);
    return message + text;
}

}  // namespace

ConsoleLogger::ConsoleLogger(std::optional<int> levelOverride, std::string logFilePath)
    : levelOverride(levelOverride), logFilePath(std::move(logFilePath)) {
    // `this->` is needed: the parameter of the same name hides the member and has already been
    // moved from. A path given here opens at once, without waiting for SetLogToFile.
    if (!this->logFilePath.empty()) {
        OpenFile();
        return;
    }
    // Resolved now: kwd may change folders before the adapter asks for a file.
    std::error_code error;
    const std::filesystem::path fallback = std::filesystem::absolute(kDefaultLogFile, error);
    this->logFilePath = error ? kDefaultLogFile : fallback.string();
}

ConsoleLogger::~ConsoleLogger() {
    if (file != nullptr) {
        std::fclose(file);
    }
}

// Does nothing when a file is already open. After a failure `file` stays null, so Write skips it
// and a later SetLogToFile(true) tries again.
void ConsoleLogger::OpenFile() {
    if (file != nullptr) {
        return;
    }
    file = std::fopen(logFilePath.c_str(), "a");
    if (file == nullptr) {
        std::fprintf(stderr, "kwd: cannot open log file %s; logging to the console only\n", logFilePath.c_str());
    }
}

bool ConsoleLogger::HeardLine(const std::string& text) const {
    for (const std::string& line : heard) {
        if (line == text) {
            return true;
        }
    }
    return false;
}

std::string ConsoleLogger::FirstFailure() const {
    for (size_t i = 0; i < heard.size(); ++i) {
        if (heardLevels[i] >= 1 && heardLevels[i] <= 2) {
            return heard[i];
        }
    }
    return "";
}

void ConsoleLogger::Write(int level, const std::string& text) {
    // Bounded: a long stream's parsing lines must not pile up.
    if (heard.size() < 4096) {
        heard.push_back(text);
        heardLevels.push_back(level);
    }
    // Level 0 is a setting, never a message level; nothing passes a filter of 0.
    if (level < 1 || level > EffectiveLevel()) {
        return;
    }
    if (sink) {
        sink(level, text);
    } else {
        std::fprintf(stderr, "[%d %s] %s\n", level, LevelName(level), text.c_str());
    }
    if (file != nullptr) {
        char stamp[32] = "";
        const std::time_t now = std::time(nullptr);
        if (const std::tm* local = std::localtime(&now)) {
            std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", local);
        }
        std::fprintf(file, "%s [%d %s] %s\n", stamp, level, LevelName(level), text.c_str());
        // Flushed after each line, so what was logged is not left in the buffer if the process
        // dies.
        std::fflush(file);
    }
}

void ConsoleLogger::Log(int level, int, const std::string& message) { Write(level, message); }

void ConsoleLogger::LogWithStatus(int level, int, const std::string& message, HRESULT status) {
    Write(level, WithStatus(message, static_cast<uint32_t>(status)));
}

void ConsoleLogger::LogWithSdkStatus(int level, int, const std::string& message, int32_t status) {
    Write(level, WithStatus(message, static_cast<uint32_t>(status)));
}

void ConsoleLogger::LogFormatted(int level, int, const char* format, ...) {
    if (format == nullptr) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    // The measuring pass uses up its argument list, so it gets a copy and the writing pass keeps
    // the original.
    va_list measure;
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<size_t>(length));
        // The size counts the terminator, which lands just past the text: "12 takes" measures 8
        // and is written with a limit of 9.
        std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    }
    va_end(arguments);
    Write(level, text);
}

void ConsoleLogger::SetSeverityLevel(int level) { severityLevel = level; }

// Turning it off closes nothing, so a file from --log-file is written whatever the switch says.
void ConsoleLogger::SetLogToFile(bool enabled) {
    if (enabled) {
        OpenFile();
    }
}

}  // namespace Kwd
