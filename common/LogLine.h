#pragma once

// A fixed log text as the logger interface takes it (a string object), made once per text and
// kept for the process: a log call with a fixed text then allocates and copies nothing, which
// matters because the host may drop the line at its level anyway. Never destroyed, so that a
// line logged while the process shuts down (an adapter destroyed late) still finds its text.
//   logger->Log(LogLevel::Flow, 0, LogLine<"[Operation] Entry.">());

#include <cstddef>
#include <string>

template <size_t Size>
struct LogLineText {
    // Implicit, so that a string literal is the template argument.
    constexpr LogLineText(const char (&text)[Size]) {  // NOLINT(google-explicit-constructor)
        for (size_t i = 0; i < Size; ++i) characters[i] = text[i];
    }
    char characters[Size];
};

template <LogLineText Text>
const std::string& LogLine() {
    static const std::string& line = *new std::string(Text.characters, sizeof(Text.characters) - 1);
    return line;
}
