/*
 * Turns the text of a registry export into a list of keys with typed values, plus a list of
 * numbered problems for lines it could not use. The bytes are decoded to wide text and split into
 * lines, continued lines are joined, and each logical line goes to a parser that remembers the
 * section it is in. Lines must therefore be fed in file order, since a value belongs to the last
 * section seen. A bad line never stops the parse; it adds a problem and the next line is tried.
 */
#include "platform/RegistryExportFile.h"

#include "platform/Registry.h"
#include "WideText.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>

namespace Platform {
namespace {

constexpr std::wstring_view RootName = L"HKEY_LOCAL_MACHINE";

// The result is a view into the argument, so the text behind it must outlive it. Text of nothing
// but spaces and tabs gives an empty view.
std::wstring_view Trimmed(std::wstring_view text) {
    const auto first = text.find_first_not_of(L" \t");
    if (first == std::wstring_view::npos) return {};
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // Only ASCII letters are folded, which is enough for the fixed ASCII prefixes compared
        // here.
        const auto upper = [](wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; };
        if (upper(text[i]) != upper(prefix[i])) return false;
    }
    return true;
}

std::optional<unsigned> HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return static_cast<unsigned>(c - L'0');
    if (c >= L'a' && c <= L'f') return static_cast<unsigned>(c - L'a' + 10);
    if (c >= L'A' && c <= L'F') return static_cast<unsigned>(c - L'A' + 10);
    return std::nullopt;
}

// One to `maxDigits` hex digits and nothing else.
std::optional<DWORD> HexNumber(std::wstring_view text, std::size_t maxDigits) {
    // The length limit also prevents overflow: callers pass at most 8 digits, which just fill a
    // DWORD.
    if (text.empty() || text.size() > maxDigits) return std::nullopt;
    DWORD value = 0;
    for (const wchar_t c : text) {
        const auto digit = HexDigit(c);
        if (!digit) return std::nullopt;
        value = value * 16 + *digit;
    }
    return value;
}

// "01,ab,ff" (possibly empty) as bytes.
std::optional<std::vector<BYTE>> HexBytes(std::wstring_view text) {
    std::vector<BYTE> bytes;
    text = Trimmed(text);
    while (!text.empty()) {
        const std::size_t comma = std::min(text.find(L','), text.size());
        const auto byte = HexNumber(Trimmed(text.substr(0, comma)), 2);
        // An empty item fails, so "01,,02" is rejected. A single trailing comma is accepted,
        // because nothing is left to parse after it.
        if (!byte) return std::nullopt;
        bytes.push_back(static_cast<BYTE>(*byte));
        text.remove_prefix(std::min(comma + 1, text.size()));
    }
    return bytes;
}

// A quoted text starting at text[0] == '"', with the escapes \\ and \". Moves `text` past the closing quote.
std::optional<std::wstring> QuotedText(std::wstring_view& text) {
    std::wstring out;
    // Starts at 1 to skip the opening quote. The view is changed only on success, so after a
    // failure the caller still holds the whole text.
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == L'"') {
            text.remove_prefix(i + 1);
            return out;
        }
        if (text[i] == L'\\') {
            if (i + 1 >= text.size() || (text[i + 1] != L'\\' && text[i + 1] != L'"')) return std::nullopt;
            // Steps onto the escaped character, so that the push below stores it and an escaped
            // quote is not taken for the closing one.
            ++i;
        }
        out.push_back(text[i]);
    }
    return std::nullopt;
}

std::wstring Decoded(std::string_view bytes) {
    // A byte order mark selects the encoding and is removed, as it would otherwise stick to the
    // first line and hide the header. Bytes without a mark are read as UTF-8.
    if (bytes.starts_with("\xFF\xFE")) return Utf16LeToWide(bytes.substr(2));
    if (bytes.starts_with("\xEF\xBB\xBF")) return Utf8ToWide(bytes.substr(3));
    return Utf8ToWide(bytes);
}

// Blank lines are kept so that an index plus one is the line number in the file. A final newline
// adds no extra empty line.
std::vector<std::wstring> Lines(std::wstring_view text) {
    std::vector<std::wstring> lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find(L'\n'), text.size());
        std::wstring_view line = text.substr(0, end);
        if (line.ends_with(L'\r')) line.remove_suffix(1);
        lines.emplace_back(line);
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

// The value part after '=': text, dword, hex or hex(type). Sets `reason` when it is not understood.
std::optional<RegistryExportValue> ValueData(std::wstring_view data, std::string& reason) {
    RegistryExportValue value;
    if (data.starts_with(L'"')) {
        auto text = QuotedText(data);
        // QuotedText has moved the view past the closing quote, so anything but blanks left in it
        // is stray text and fails the value.
        if (!text || !Trimmed(data).empty()) {
            reason = "bad quoted text";
            return std::nullopt;
        }
        // The terminator is part of the stored data: "ab" becomes the 6 bytes 61 00 62 00 00 00.
        text->push_back(L'\0');
        value.type = REG_SZ;
        value.data = WideToUtf16Le(*text);
        return value;
    }
    if (StartsWithNoCase(data, L"dword:")) {
        const auto number = HexNumber(data.substr(6), 8);
        if (!number) {
            reason = "dword needs 1 to 8 hex digits";
            return std::nullopt;
        }
        value.type = REG_DWORD;
        // Lowest byte first, whatever the host's byte order: dword:12345678 is stored as 78 56 34
        // 12.
        for (int shift = 0; shift < 32; shift += 8) value.data.push_back(static_cast<BYTE>(*number >> shift));
        return value;
    }
    std::wstring_view bytes;
    if (StartsWithNoCase(data, L"hex:")) {
        value.type = REG_BINARY;
        bytes = data.substr(4);
    } else if (StartsWithNoCase(data, L"hex(")) {
        const std::size_t close = data.find(L"):");
        // The type is itself hexadecimal. For hex(7):41,00 the closing mark is found at 5, one
        // digit is read from 4, and the bytes start at 7.
        const auto type = close == std::wstring_view::npos ? std::nullopt : HexNumber(data.substr(4, close - 4), 8);
        if (!type) {
            reason = "bad hex(type)";
            return std::nullopt;
        }
        value.type = *type;
        bytes = data.substr(close + 2);
    } else {
        reason = data == L"-" ? "deleting values is not supported" : "unknown value data";
        return std::nullopt;
    }
    auto parsed = HexBytes(bytes);
    if (!parsed) {
        reason = "bad hex bytes";
        return std::nullopt;
    }
    value.data = std::move(*parsed);
    return value;
}

class Parser {
public:
    void Line(int number, std::wstring_view line) {
        line = Trimmed(line);
        if (line.empty() || line.starts_with(L';')) return;
        // The header is optional and recognised only as the first line that is neither blank nor a
        // comment. Further down, the same text is reported as a problem.
        const bool first = !seenContent_;
        seenContent_ = true;
        if (first && (line == L"Windows Registry Editor Version 5.00" || line == L"REGEDIT4")) return;
        if (line.starts_with(L'['))
            Section(number, line);
        else if (line.starts_with(L'"') || line.starts_with(L'@'))
            Value(number, line);
        else
            Problem(number, "not a section, value or comment");
    }

    // Moves the result out, so call it once, after the last line.
    RegistryExport Result() { return std::move(result_); }

private:
    void Section(int number, std::wstring_view line) {
        sawSection_ = true;
        // Cleared before any check, so that values under a rejected section cannot land in the
        // previous key.
        current_.reset();
        if (!line.ends_with(L']')) {
            Problem(number, "section without closing ]");
            return;
        }
        std::wstring_view path = line.substr(1, line.size() - 2);
        if (path.starts_with(L'-')) {
            Problem(number, "deleting keys is not supported");
            return;
        }
        // The character after the root name must be a backslash, or a longer name that merely
        // begins the same way would be accepted.
        if (!StartsWithNoCase(path, RootName) || (path.size() > RootName.size() && path[RootName.size()] != L'\\')) {
            Problem(number, "only HKEY_LOCAL_MACHINE keys are supported");
            return;
        }
        // Drops the root and its backslash, leaving a path relative to the root. When the root
        // stands alone the path becomes empty, which names the root key.
        path.remove_prefix(std::min(RootName.size() + 1, path.size()));
        result_.keys.push_back(RegistryExportKey{std::wstring(path), {}});
        // An index stays valid when a later section makes the vector reallocate; a pointer to the
        // key would not.
        current_ = result_.keys.size() - 1;
    }

    void Value(int number, std::wstring_view line) {
        if (!current_) {
            // Values under a section that was already reported are dropped with it.
            if (!sawSection_) Problem(number, "value before any section");
            return;
        }
        std::wstring name;
        if (line.starts_with(L'@')) {
            line.remove_prefix(1);
        } else {
            // QuotedText finds the end of the name, so an equals sign inside the quotes stays part
            // of it.
            auto quoted = QuotedText(line);
            if (!quoted) {
                Problem(number, "bad value name");
                return;
            }
            name = std::move(*quoted);
        }
        line = Trimmed(line);
        if (!line.starts_with(L'=')) {
            Problem(number, "missing = after the value name");
            return;
        }
        std::string reason;
        auto value = ValueData(Trimmed(line.substr(1)), reason);
        if (!value) {
            Problem(number, reason);
            return;
        }
        value->name = std::move(name);
        result_.keys[*current_].values.push_back(std::move(*value));
    }

    void Problem(int number, std::string reason) {
        result_.problems.push_back(RegistryExportProblem{number, std::move(reason)});
    }

    RegistryExport result_;
    std::optional<std::size_t> current_;
    bool seenContent_ = false;
    bool sawSection_ = false;
};

}  // namespace

RegistryExport ParseRegistryExport(std::string_view fileBytes) {
    const std::vector<std::wstring> lines = Lines(Decoded(fileBytes));
    Parser parser;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        std::wstring line = lines[i];
        // A trailing backslash continues the line (regedit wraps long hex data this way).
        while (!Trimmed(line).starts_with(L';') && Trimmed(line).ends_with(L'\\') && i + 1 < lines.size()) {
            // Each pass removes the backslash and appends the next line trimmed, so indentation
            // does not end up within the hex data. Comments are not continued, even when they end
            // in a backslash.
            line = std::wstring(Trimmed(line));
            line.pop_back();
            line += Trimmed(lines[++i]);
        }
        parser.Line(number, line);
    }
    return parser.Result();
}

RegistryExport ReadRegistryExportFile(const std::string& path, std::ostream& problems) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // A file that failed to open is reported here and gives an empty export, so the caller simply
    // has nothing to import.
    if (!file && !file.eof()) {
        problems << path << ": cannot read the registry file\n";
        return {};
    }
    RegistryExport contents = ParseRegistryExport(bytes);
    for (const RegistryExportProblem& problem : contents.problems)
        problems << path << ":" << problem.line << ": registry line skipped: " << problem.reason << "\n";
    return contents;
}

}  // namespace Platform
