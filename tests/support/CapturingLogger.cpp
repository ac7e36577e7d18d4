/*
 * Stores each logger call as an entry in one list, which the lookup methods then search by text.
 * The message methods first go through Count, which can throw in place of recording; the two
 * settings methods skip it. Settings entries share the list with messages, so the text lookups
 * filter them out by form.
 */
#include "support/CapturingLogger.h"

#include <cstdarg>
#include <cstdio>
#include <new>

// Counting comes before the comparison, so the first message is number 1 and a throwAtMessage of 0
// never matches. With 2, the first message is recorded, the second throws and leaves no entry, and
// the third is recorded again.
void CapturingLogger::Count() {
    if (++messages == throwAtMessage) {
        throw std::bad_alloc();
    }
}

void CapturingLogger::Log(int level, int flag, const std::string& message) {
    Count();
    entries.push_back({Form::Plain, level, flag, message});
}

void CapturingLogger::LogWithStatus(int level, int flag, const std::string& message, HRESULT status) {
    Count();
    entries.push_back({Form::Status, level, flag, message, status});
}

void CapturingLogger::LogWithSdkStatus(int level, int flag, const std::string& message, int32_t status) {
    Count();
    entries.push_back({Form::SdkStatus, level, flag, message, status});
}

void CapturingLogger::LogFormatted(int level, int flag, const char* format, ...) {
    Count();
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    // The text is formatted twice, once to measure and once to write. The measuring pass uses up
    // its argument list, so it gets a copy.
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) {
        // The length leaves out the terminator, so the extra byte makes room for it: a text of 2
        // characters needs a limit of 3. A negative length, meaning a format error, leaves the
        // text empty.
        std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    }
    va_end(arguments);
    entries.push_back({Form::Formatted, level, flag, text});
}

void CapturingLogger::SetSeverityLevel(int level) { entries.push_back({Form::SetSeverityLevel, 0, 0, "", level}); }

void CapturingLogger::SetLogToFile(bool enabled) { entries.push_back({Form::SetLogToFile, 0, 0, "", enabled ? 1 : 0}); }

std::vector<std::string> CapturingLogger::Texts() const {
    std::vector<std::string> texts;
    for (const Entry& entry : entries) {
        if (entry.form != Form::SetSeverityLevel && entry.form != Form::SetLogToFile) {
            texts.push_back(entry.text);
        }
    }
    return texts;
}

const CapturingLogger::Entry* CapturingLogger::Find(const std::string& text) const {
    const int index = IndexOf(text);
    // The pointer refers into entries, so it can dangle once another call is recorded or the list
    // is cleared.
    return index < 0 ? nullptr : &entries[static_cast<size_t>(index)];
}

bool CapturingLogger::ContainsPrefix(const std::string& prefix) const {
    for (const std::string& text : Texts()) {
        if (text.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

// The result is a position in entries, settings included, and can therefore be larger than the
// position in Texts().
int CapturingLogger::IndexOf(const std::string& text) const {
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].form != Form::SetSeverityLevel && entries[i].form != Form::SetLogToFile &&
            entries[i].text == text) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// One forward pass in which an entry satisfies at most one expected text, so a text listed twice
// needs two entries. An empty list is in order.
bool CapturingLogger::InOrder(const std::vector<std::string>& texts) const {
    size_t next = 0;
    for (const Entry& entry : entries) {
        if (next < texts.size() && entry.text == texts[next]) {
            ++next;
        }
    }
    return next == texts.size();
}
