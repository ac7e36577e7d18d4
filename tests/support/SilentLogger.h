#pragma once

// A host logger that keeps nothing, for runs that measure the library and not a growing log.

#include <cstdint>
#include <string>

#include "IKovraKeywordDetectorLogger.h"

class SilentLogger final : public IKovraKeywordDetectorLogger {
public:
    void Log(int, int, const std::string&) override {}
    void LogWithStatus(int, int, const std::string&, HRESULT) override {}
    void LogWithSdkStatus(int, int, const std::string&, int32_t) override {}
    void LogFormatted(int, int, const char*, ...) override {}
    void SetSeverityLevel(int) override {}
    void SetLogToFile(bool) override {}
};
