/*
 * Converts between wide text and the UTF-16LE and UTF-8 byte forms, treating each wide character
 * as one whole code point. Malformed input never fails a conversion: what cannot be represented
 * becomes the replacement character and the work goes on. No byte order mark is written or removed
 * here, so callers strip one first.
 */
#include "WideText.h"

namespace Platform {
namespace {

constexpr char32_t Replacement = 0xFFFD;

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

char32_t Sanitised(wchar_t c) {
    const auto code = static_cast<char32_t>(c);
    // Surrogates are replaced too, since a lone one would form broken UTF-16 in the output.
    return code > 0x10FFFF || IsSurrogate(code) ? Replacement : code;
}

void AppendUnit(std::vector<BYTE>& out, char32_t unit) {
    // Low byte first. The unit must be below 0x10000, as higher bits would be lost.
    out.push_back(static_cast<BYTE>(unit & 0xFF));
    out.push_back(static_cast<BYTE>(unit >> 8));
}

}  // namespace

std::vector<BYTE> WideToUtf16Le(std::wstring_view text) {
    std::vector<BYTE> out;
    out.reserve(text.size() * 2);
    for (const wchar_t c : text) {
        const char32_t code = Sanitised(c);
        if (code < 0x10000) {
            AppendUnit(out, code);
        } else {
            // U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D give D83D and its lower ten bits
            // 0x200 give DE00.
            AppendUnit(out, 0xD800 + ((code - 0x10000) >> 10));
            AppendUnit(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
        }
    }
    return out;
}

std::wstring Utf16LeToWide(std::string_view bytes) {
    std::wstring out;
    const auto unitAt = [&](std::size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(bytes[i]) |
                                     (static_cast<unsigned char>(bytes[i + 1]) << 8));
    };
    // Needs two bytes for each unit, so an odd byte at the end is ignored.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char32_t unit = unitAt(i);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
                // Skips the low half, on top of the loop's own step of two.
                i += 2;
                continue;
            }
        }
        // An unpaired half uses up only its own two bytes, so the unit after it is still decoded.
        out.push_back(static_cast<wchar_t>(IsSurrogate(unit) ? Replacement : unit));
    }
    return out;
}

std::wstring Utf8ToWide(std::string_view bytes) {
    std::wstring out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        int length = 0;
        char32_t code = 0;
        // The least code point that needs this length. It rejects overlong forms: C0 80 decodes to
        // 0, which is below 0x80.
        char32_t smallest = 0;
        if (lead < 0x80) {
            length = 1, code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1F, smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0F, smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07, smallest = 0x10000;
        }
        // Length is still 0 when the lead byte fits no pattern, such as a stray continuation byte.
        // The bounds test comes before the loop reads ahead.
        bool valid = length > 0 && i + static_cast<std::size_t>(length) <= bytes.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        valid = valid && code >= smallest && code <= 0x10FFFF && !IsSurrogate(code);
        out.push_back(static_cast<wchar_t>(valid ? code : Replacement));
        // After an error just one byte is skipped, so valid text behind it survives: E2 82 41
        // gives two replacements and then A.
        i += valid ? static_cast<std::size_t>(length) : 1;
    }
    return out;
}

}  // namespace Platform
