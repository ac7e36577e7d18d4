#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Implemented by the host. Levels: 1 failures and rejected inputs, 2 invalid configuration and
// unusable files or stream calls, 3 problems worked around, 4 entry/exit and decisions, 5 details;
// 0 ("NO_LOGS") is only a setting. The flag is 0 or 1 as each message states.
// The library never calls the destructor and uses no result; none of these may throw.
// Format values for "%lu"/"%ld" arrive as unsigned long/long, "%llu" as unsigned long long.
class IKovraKeywordDetectorLogger {
public:
    virtual ~IKovraKeywordDetectorLogger() = default;
    virtual void Log(int level, int flag, const std::string& message) = 0;
    virtual void LogWithStatus(int level, int flag, const std::string& message, HRESULT status) = 0;
    virtual void LogWithSdkStatus(int level, int flag, const std::string& message, int32_t status) = 0;
    virtual void LogFormatted(int level, int flag, const char* format, ...) = 0;
    virtual void SetSeverityLevel(int level) = 0;
    virtual void SetLogToFile(bool enabled) = 0;
};
