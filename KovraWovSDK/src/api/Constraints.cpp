/*
 * Turns the constraints text into a Constraints value in one pass: it cuts the text at separators,
 * splits each piece at its first equals sign and range-checks the values of known keys. Values
 * gather in a local result that reaches the caller only once the whole text has passed.
 */
#include "api/Constraints.h"

#include <cerrno>
#include <cstdlib>

namespace Kwov {
namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';' || c == ','; }

// Digits only, so signs, spaces and hex are refused. At most ten digits cannot overflow strtoull,
// and 4294967296 fails the range check before the cast could wrap it to 0.
bool ParseBounded(const std::string& text, uint32_t low, uint32_t high, uint32_t& out) {
    if (text.empty() || text.size() > 10) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (value < low || value > high) return false;
    out = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

bool ParseConstraints(const char* text, Constraints& out, std::vector<std::string>& ignored) {
    // Starts from the defaults, so a key left out returns to its default. A repeated key takes its
    // last value: "maxTemplates=4;maxTemplates=6" gives 6.
    Constraints result;
    const std::string all = text == nullptr ? std::string() : std::string(text);
    size_t i = 0;
    while (i < all.size()) {
        while (i < all.size() && IsSeparator(all[i])) ++i;
        const size_t start = i;
        while (i < all.size() && !IsSeparator(all[i])) ++i;
        if (start == i) break;
        const std::string pair = all.substr(start, i - start);
        const size_t eq = pair.find('=');
        if (eq == std::string::npos) {
            ignored.push_back(pair);
            continue;
        }
        const std::string key = pair.substr(0, eq), value = pair.substr(eq + 1);
        bool ok = true;
        if (key == "maxPackageBytes")
            ok = ParseBounded(value, 16, 4u * 1024u * 1024u, result.maxPackageBytes);
        else if (key == "maxTemplates")
            ok = ParseBounded(value, 1, 16, result.maxTemplates);
        else if (key == "maxTemplateFrames")
            ok = ParseBounded(value, 10, 1000, result.maxTemplateFrames);
        else
            ignored.push_back(pair);
        if (!ok) return false;
    }
    out = result;
    return true;
}

}  // namespace Kwov
