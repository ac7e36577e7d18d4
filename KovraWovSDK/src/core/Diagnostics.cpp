/*
 * Writes diagnostics to standard error up to a level each thread sets for itself, and parses
 * strict decimal integers.
 */
#include "core/Diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace Kwov {
namespace {
// Attribute 13 belongs to the thread that set it, as the other attributes do.
thread_local int32_t t_level = 0;
}  // namespace

void SetDiagnosticsLevel(int32_t level) { t_level = level; }
int32_t DiagnosticsLevel() { return t_level; }

void Diag(int32_t level, const char* format, ...) {
    if (level < 1 || level > t_level) return;
    // Longer messages are cut to 511 characters.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "KovraWovSDK: %s\n", line);
}

bool ParseDecimal(const char* text, int32_t& out) {
    if (text == nullptr) return false;
    const std::string s(text);
    size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    // Ten digits suffice for any int32_t and keep strtoll from overflowing; leading zeros count
    // towards them.
    if (i == s.size() || s.size() - i > 10) return false;
    for (size_t k = i; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9') return false;
    const long long value = std::strtoll(s.c_str(), nullptr, 10);
    // 2147483648 has ten digits but fails here, while -2147483648 passes; out is written only on
    // success.
    if (value < INT32_MIN || value > INT32_MAX) return false;
    out = static_cast<int32_t>(value);
    return true;
}

}  // namespace Kwov
