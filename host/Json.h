#pragma once

// The --json output: one compact JSON document per line, so that scripts read one line each.

#include <nlohmann/json.hpp>
#include <string>

namespace Kwd {

// Keys keep the order they were set in.
using Json = nlohmann::ordered_json;

// The one-line text of `value`. Numbers carry ten significant digits (JSON has no NaN or infinity: those
// become null); bytes that are not UTF-8, as in some file names, become U+FFFD.
std::string Dump(const Json& value);

}  // namespace Kwd
