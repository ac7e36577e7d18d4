// Log texts in this file are contract: hosts and tests match them character for character, typos included.
#include <windows.h>

#include <string>

#include "common/LogLevel.h"
#include "configuration/ConfigurationReader.h"

namespace {

// The path lies under HKEY_LOCAL_MACHINE, which OpenSettingsKey supplies, so these settings hold
// for the whole machine and not per user.
const WCHAR* const settingsKey = L"SOFTWARE\\Kovra\\KeywordDetectorAdapter";
// Passed unchanged as the second argument of each log call here.
constexpr int flag = 1;

// Value names are plain ASCII; the log shows them as 8-bit text.
std::string NarrowName(const WCHAR* name) {
    // A null name gives an empty string. Each character keeps its low 8 bits only, so 0x0141 would
    // be logged as 0x41, the letter A.
    std::string narrow;
    for (; name != nullptr && *name != 0; ++name) {
        narrow.push_back(static_cast<char>(*name));
    }
    return narrow;
}

// Reads a DWORD value into a signed integer that starts at 0; the type is not checked.
LSTATUS QueryDword(HKEY key, const WCHAR* valueName, int32_t* value) {
    // The size is in and out: it offers 4 bytes, and a longer value fails with ERROR_MORE_DATA
    // instead of overrunning the integer.
    DWORD size = sizeof(*value);
    return RegQueryValueExW(key, valueName, nullptr, nullptr, reinterpret_cast<LPBYTE>(value), &size);
}

LSTATUS OpenSettingsKey(HKEY* key) {
    // KEY_WOW64_64KEY makes a 32-bit process read the 64-bit view too; without it the two builds
    // would look at different keys.
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, settingsKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key);
}

}  // namespace

// The level is written only together with S_OK. On each failure it keeps what the caller put
// there, and the query failure line prints it, so the caller has to preset it.
HRESULT ConfigurationReader::GetLoggerSeverityLevelFromRegistry(int32_t* level, const WCHAR* valueName,
                                                                int32_t maxLevel) {
    HKEY key = nullptr;
    LSTATUS status = OpenSettingsKey(&key);
    if (status != ERROR_SUCCESS) {
        logger->LogFormatted(LogLevel::Flow, flag,
                             "[GetLoggerSeverityLevelFromRegistry] Failed to open registry. Status: 0x%x",
                             static_cast<unsigned>(status));
        return E_FAIL;
    }

    const std::string name = NarrowName(valueName);
    int32_t value = 0;
    HRESULT result = E_FAIL;
    status = QueryDword(key, valueName, &value);
    if (status != ERROR_SUCCESS) {
        logger->LogFormatted(LogLevel::Flow, flag,
                             "[GetLoggerSeverityLevelFromRegistry] Failed to query registry key %s value with status: "
                             "0x%x.Setting logger level to: %d",
                             name.c_str(), static_cast<unsigned>(status), *level);
    } else if (value < 0 || value > maxLevel) {
        // Both ends of the range are accepted: with a maximum of 4, values 0 and 4 pass while 5 is
        // refused. A stored 0xFFFFFFFF reads as -1 and lands here as well. The caller's level is
        // not touched.
        logger->LogFormatted(
            LogLevel::WorkedAround, flag,
            "[GetLoggerSeverityLevelFromRegistry] Logger %s level for key out of range [%d, %d].Actual "
            "value: %d. Using default level: NO_LOGS.",
            name.c_str(), 0, maxLevel, value);
    } else {
        *level = value;
        logger->LogFormatted(LogLevel::Flow, flag, "[GetLoggerSeverityLevelFromRegistry] Logger %s severity level: %d.",
                             name.c_str(), value);
        result = S_OK;
    }

    // All three outcomes above meet here, so the key is closed once. A failed close is logged but
    // does not change the result.
    status = RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        logger->LogFormatted(LogLevel::WorkedAround, flag,
                             "[GetLoggerSeverityLevelFromRegistry] Failed to close registry key with status: 0x%x.",
                             static_cast<unsigned>(status));
    }
    return result;
}

// A key that cannot be opened and a value that cannot be read both give false, so file logging
// needs an explicit setting.
bool ConfigurationReader::GetLogToFileFromReg() {
    HKEY key = nullptr;
    LSTATUS status = OpenSettingsKey(&key);
    if (status != ERROR_SUCCESS) {
        logger->LogFormatted(LogLevel::Flow, flag, "[GetLogToFileFromReg] Failed to open registry. Status: 0x%x",
                             static_cast<unsigned>(status));
        return false;
    }

    int32_t value = 0;
    bool logToFile = false;
    status = QueryDword(key, L"LogToFile", &value);
    if (status != ERROR_SUCCESS) {
        logger->LogFormatted(LogLevel::Flow, flag,
                             "[GetLogToFileFromReg] Failed to query registry key value with status: 0x%x.",
                             static_cast<unsigned>(status));
    } else {
        // Any value other than 0 switches it on, negative ones included.
        logToFile = value != 0;
        logger->LogFormatted(LogLevel::Flow, flag, "[GetLogToFileFromReg] Log to file value: %d.", value);
    }

    status = RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        logger->LogFormatted(LogLevel::WorkedAround, flag,
                             "[GetLogToFileFromReg] Failed to close registry key with status: 0x%x.",
                             static_cast<unsigned>(status));
    }
    return logToFile;
}
