#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "IKovraKeywordDetectorLogger.h"

// A host logger that records every call, with formats expanded the way a host would.
class CapturingLogger : public IKovraKeywordDetectorLogger {
public:
    enum class Form { Plain, Status, SdkStatus, Formatted, SetSeverityLevel, SetLogToFile };

    struct Entry {
        Form form;
        int level;
        int flag;
        std::string text;    // message, or the expanded format
        int64_t status = 0;  // HRESULT or engine status; the value for the two settings
    };

    void Log(int level, int flag, const std::string& message) override;
    void LogWithStatus(int level, int flag, const std::string& message, HRESULT status) override;
    void LogWithSdkStatus(int level, int flag, const std::string& message, int32_t status) override;
    void LogFormatted(int level, int flag, const char* format, ...) override;
    void SetSeverityLevel(int level) override;
    void SetLogToFile(bool enabled) override;

    std::vector<Entry> entries;
    // When not 0: the message call of this number, counted from 1 since the last Clear, throws
    // std::bad_alloc instead of recording, as a host logger out of memory would.
    int throwAtMessage = 0;

    // Texts of the message entries, in order.
    std::vector<std::string> Texts() const;
    // The first message entry with exactly this text, or null.
    const Entry* Find(const std::string& text) const;
    bool Contains(const std::string& text) const { return Find(text) != nullptr; }
    // Whether any message entry starts with this text.
    bool ContainsPrefix(const std::string& prefix) const;
    // Index of the first message entry with this text, or -1.
    int IndexOf(const std::string& text) const;
    // Whether the texts appear in this order (other entries may come between).
    bool InOrder(const std::vector<std::string>& texts) const;
    void Clear() {
        entries.clear();
        messages = 0;
    }

private:
    // Counts a message call and throws when it is the one asked for.
    void Count();
    int messages = 0;
};
