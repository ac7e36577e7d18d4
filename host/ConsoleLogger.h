#pragma once

// kwd's host logger: one line per message on standard error, "[level NAME] text", statuses as
// 0x%08X. The adapter sets the level (registry "LoggerLevel") and the file switch (registry
// "LogToFile"); --log-level and --log-file override them from the command line.

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "IKovraKeywordDetectorLogger.h"

namespace Kwd {

class ConsoleLogger final : public IKovraKeywordDetectorLogger {
public:
    ConsoleLogger(std::optional<int> levelOverride, std::string logFilePath);
    ~ConsoleLogger() override;
    ConsoleLogger(const ConsoleLogger&) = delete;
    ConsoleLogger& operator=(const ConsoleLogger&) = delete;

    void Log(int level, int flag, const std::string& message) override;
    void LogWithStatus(int level, int flag, const std::string& message, HRESULT status) override;
    void LogWithSdkStatus(int level, int flag, const std::string& message, int32_t status) override;
    void LogFormatted(int level, int flag, const char* format, ...) override;
    void SetSeverityLevel(int level) override;
    void SetLogToFile(bool enabled) override;

    int EffectiveLevel() const { return levelOverride ? *levelOverride : severityLevel; }

    // Every message since the last Forget, whatever the filter: kwd tells "not detected" from a
    // failure, and names what failed, by the adapter's own lines.
    const std::vector<std::string>& Heard() const { return heard; }
    bool HeardLine(const std::string& text) const;
    // The first level 1 or 2 message heard, or empty.
    std::string FirstFailure() const;
    void Forget() {
        heard.clear();
        heardLevels.clear();
    }
    bool WritesFile() const { return file != nullptr; }

    // Lines that pass the level go to `sink` instead of standard error (an embedding host's own log).
    using Sink = std::function<void(int level, const std::string& text)>;
    void SetSink(Sink lines) { sink = std::move(lines); }

    // The file used when the registry asks for one and --log-file gave none.
    static constexpr const char* kDefaultLogFile = "kwd.log";

private:
    void Write(int level, const std::string& text);
    void OpenFile();

    std::optional<int> levelOverride;
    int severityLevel = 0;
    std::string logFilePath;  // --log-file, else kwd.log in the folder kwd started in
    std::FILE* file = nullptr;
    std::vector<std::string> heard;
    std::vector<int> heardLevels;
    Sink sink;
};

}  // namespace Kwd
