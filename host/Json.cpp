#include "host/Json.h"

#include <cmath>
#include <cstdio>

namespace Kwd {

namespace {

std::string Text(const Json& scalar) { return scalar.dump(-1, ' ', false, Json::error_handler_t::replace); }

// nlohmann prints doubles with every digit they hold; our outputs show ten, as they always have.
void Append(const Json& value, std::string& out) {
    if (value.is_object()) {
        out += '{';
        const char* separator = "";
        for (const auto& [key, member] : value.items()) {
            out += separator;
            out += Text(key) + ':';
            Append(member, out);
            separator = ",";
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        const char* separator = "";
        for (const Json& element : value) {
            out += separator;
            Append(element, out);
            separator = ",";
        }
        out += ']';
    } else if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!std::isfinite(number)) {
            out += "null";
            return;
        }
        char text[32];
        std::snprintf(text, sizeof text, "%.10g", number);
        out += text;
    } else {
        out += Text(value);
    }
}

}  // namespace

std::string Dump(const Json& value) {
    std::string out;
    Append(value, out);
    return out;
}

}  // namespace Kwd
