#pragma once

// A fixed log text as the logger interface takes it (a string object), made once per text and
// kept until the library is unloaded: a log call with a fixed text then allocates and copies
// nothing, which matters because the host may drop the line at its level anyway.
//   logger->Log(LogLevel::Flow, 0, LogLine<"[Operation] Entry.">());
// A line that may be logged while the process exits (the adapter's destructor, for an adapter
// the host keeps in a global) builds its text at the call instead: these strings may already be
// gone by then.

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
    static const std::string line(Text.characters, sizeof(Text.characters) - 1);
    return line;
}
