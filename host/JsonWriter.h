#pragma once

// The --json output: a compact writer of one JSON document, so that scripts read one line.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Kwd {

class JsonWriter {
public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    JsonWriter& Key(std::string_view name);
    JsonWriter& String(std::string_view value);
    JsonWriter& Integer(int64_t value);
    JsonWriter& Number(double value);
    JsonWriter& Bool(bool value);

    const std::string& Text() const { return text; }

private:
    void BeforeValue();

    std::string text;
    std::vector<bool> first;  // per open container: no element written yet
    bool afterKey = false;
};

}  // namespace Kwd
