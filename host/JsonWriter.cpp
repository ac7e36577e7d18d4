/*
 * Builds JSON text by appending, with commas placed automatically. Values and opening brackets go
 * through BeforeValue, which consults a stack with one flag per open container. Callers must
 * balance Begin and End calls, and write a Key before each value in an object.
 */
#include "host/JsonWriter.h"

#include <cmath>
#include <cstdio>

namespace Kwd {

// After a key the comma is already settled, so the value only clears the flag. For {"a":1,"b":2},
// "a" finds the container empty, 1 follows its key, and "b" adds the comma.
void JsonWriter::BeforeValue() {
    if (afterKey) {
        afterKey = false;
        return;
    }
    if (!first.empty()) {
        if (!first.back()) {
            text += ',';
        }
        first.back() = false;
    }
}

JsonWriter& JsonWriter::BeginObject() {
    BeforeValue();
    text += '{';
    first.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::EndObject() {
    text += '}';
    first.pop_back();
    return *this;
}

JsonWriter& JsonWriter::BeginArray() {
    BeforeValue();
    text += '[';
    first.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::EndArray() {
    text += ']';
    first.pop_back();
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
    // The name is written as an ordinary string, so it gets its comma and escaping there; afterKey
    // must be set only afterwards.
    String(name);
    text += ':';
    afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view value) {
    BeforeValue();
    text += '"';
    for (const char c : value) {
        switch (c) {
        case '"':
            text += "\\\"";
            break;
        case '\\':
            text += "\\\\";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\r':
            text += "\\r";
            break;
        case '\t':
            text += "\\t";
            break;
        default:
            // The cast keeps bytes from 0x80 up out of this branch where char is signed, so UTF-8
            // passes unchanged.
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                text += escaped;
            } else {
                text += c;
            }
        }
    }
    text += '"';
    return *this;
}

JsonWriter& JsonWriter::Integer(int64_t value) {
    BeforeValue();
    text += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Number(double value) {
    BeforeValue();
    if (!std::isfinite(value)) {
        text += "null";  // JSON has no NaN or infinity
        return *this;
    }
    char number[32];
    // Ten significant digits: 1.0 becomes 1 and 0.123456789012 becomes 0.123456789.
    std::snprintf(number, sizeof number, "%.10g", value);
    text += number;
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
    BeforeValue();
    text += value ? "true" : "false";
    return *this;
}

}  // namespace Kwd
